// The export half of `baobei-cli copy --out`: the export over the workspace's items.
#pragma once

#include <string>

#include "model/export_options.h"
#include "model/export_rules.h"

class cli_ports;
class workspace;

// Exports every item of the workspace's list into `out_path` (UTF-8, absolute; missing folders
// above it are made), with `options` and `rules`. The ports' summary counts are set: the rows
// listed count as asked for, the lines written as written. Returns CLI_STATUS_OK when the
// package was written, CLI_STATUS_FAILED when not, or the status of a failure the program
// cannot pass; cli_ports::finish turns a written package into the command's status.
int cli_export_package(workspace& space, cli_ports& to_user, const std::string& out_path,
                       const export_options& options, const export_rules& rules);

// Why `out_path` (UTF-8, absolute) cannot become the package, checked before anything is loaded
// or downloaded: it names a folder, the package file (with ".csv" added as the export adds it)
// or its picture folder would stand where something else stands, or the folders above it cannot
// be made. Empty when it can.
std::string out_path_refusal(const std::string& out_path);
