// The two encodings the tests compare in: what the program logs and shows is GBK, what the tests
// write is UTF-8.
#pragma once

#include <string>

// GBK form of a UTF-8 literal, for comparing with what the program logs and shows.
std::string gbk(const char* utf8);
// UTF-8 form of a GBK text, for readable failure messages.
std::string utf8(const std::string& gbk_text);
