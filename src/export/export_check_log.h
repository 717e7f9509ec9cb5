// The checks of a written package, reported in the export's log.
#pragma once

#include <string>

struct log_port;

// Reads the package just written at `path` (UTF-8) and logs, through `log`, one line per problem
// that the seller tool's import would refuse or mangle, then a line with the number of items
// that have problems. Returns that number (-1 when the package could not be read, which is
// logged too). The package stays as written.
int log_package_problems(log_port* log, const std::string& path);
