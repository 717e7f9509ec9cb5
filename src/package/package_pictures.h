// The pictures a package line names: the entries of its `picture` column and the local paths in
// its descriptions, each resolved to a file of the package's folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package/package_reader.h"

// The entries of a `picture` column (GBK): "NAME:TYPE:POSITION:|URL;" for a main picture,
// "NAME:2:POSITION:PID:VID|URL;" for a SKU picture, and the forms without the colon before '|'.
// Each gets `folder`/NAME.tbi and whether that file is there. An entry that is neither form is
// left out with a problem of line `line`.
void parse_picture_entries(std::string_view text, const std::string& folder, long line,
                           std::vector<picture_entry>* entries,
                           std::vector<package_problem>* problems);

// The pictures that `text` (the column `key`, GBK) names by a local path: the value of a src
// attribute, or the text of an "<img>…</img>" element, that is no web address. Windows paths
// ("X:\…\NAME.jpg", under Wine "Z:\…") and relative paths ("contentPic/NAME.jpg") resolve to the
// first file of the package's folder that is there: the relative path itself, then NAME in the
// folder, its "desc" and its "contentPic".
void find_desc_pictures(std::string_view text, const char* key, const std::string& folder,
                        std::vector<desc_picture>* pictures);
