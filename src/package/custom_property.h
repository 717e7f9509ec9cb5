// The custom property text of a package line (column input_custom_cpv): the user-entered
// property values of an item, each with its property id and value id.
#pragma once

#include <string>

// Builds the text from the cache's props_name, inputPids and inputValues (GBK), keeping only
// properties named by property_filter_list. Logs the malformed-value warning with `title`
// through app_frontend() for every value without a property id. Empty when either input is.
std::string custom_property_text(const char* title, const char* props_name, const char* input_pids,
                                 const char* input_values);
