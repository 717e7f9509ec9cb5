// The export rules and options as the settings file writes them: read into values for an
// export, and checked one value at a time for the command line's options.
#pragma once

#include <string>
#include <vector>

#include "common/settings.h"
#include "model/export_options.h"
#include "model/export_rules.h"

// What the settings file asks of every export.
struct export_settings {
    export_rules rules;
    export_options options;  // its columns and full_size_pictures; the four options stay on
};

// Reads the rule keys (and PACKAGE_COLUMNS, full_size_pictures) of `s` over the defaults. A
// value that cannot be used keeps its default and is described in `problems` (UTF-8 lines naming
// the key; may be null). Returns the number of refused values.
int export_settings_from(const app_settings& s, export_settings* out,
                         std::vector<std::string>* problems);

// Checks a value for the rule setting `field` (one of the settings' rule keys but the title
// replacements) as the settings file's reader would: "" when accepted, else why not (UTF-8).
std::string check_rule_setting(std::string app_settings::*field, const std::string& value);
