// Where the program keeps sql.db.
#pragma once

#include <string>

// $BAOBEI_DATA_DIR when set (a relative one taken against the current folder), created when
// missing; else the program directory when it is writable; else
// $XDG_DATA_HOME/baobei-copy (default ~/.local/share/baobei-copy), created when missing.
// UTF-8 path without a trailing "/".
std::string data_folder();
