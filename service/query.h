// Reading the query of a request address as it came, whatever it holds: repeated keys, "=" inside
// values, empty pieces, a trailing "&".
#pragma once

#include <string>

// The query of a request target: the text after its first "?", empty without one.
std::string query_of(const std::string& target);
// Finds the first (or, with `last`, the last) "KEY=VALUE" piece between "&"s and gives VALUE as
// it is, still encoded; everything after the first "=" belongs to the value. 0 when absent.
int query_raw_value(const std::string& query, const std::string& key, bool last, std::string* out);
// Decodes "%XX" and "+" (a space). A "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(const std::string& text);
