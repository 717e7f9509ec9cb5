// The custom property text of a package line (column input_custom_cpv): the user-entered
// property values of an item, each with its property id and value id.
#pragma once

#include <string>
#include <vector>

struct ptr_array;

// Builds the text from the stored props_name, inputPids and inputValues (GBK), keeping only
// properties named by `filter` (the startup exchange's list: ids, or the one entry "all"; null
// keeps none). The malformed-value warning, with `title`, goes into `log` (GBK) for every value
// without a property id. Empty when either input is.
std::string custom_property_text(const char* title, const char* props_name, const char* input_pids,
                                 const char* input_values, const ptr_array* filter,
                                 std::vector<std::string>* log);
