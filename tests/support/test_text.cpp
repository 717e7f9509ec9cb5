#include "support/test_text.h"

#include "util/gbk.h"

std::string gbk(const char* utf8_text) {
    return gbk_from_utf8(utf8_text);
}

std::string utf8(const std::string& gbk_text) {
    return utf8_from_gbk(gbk_text.c_str());
}
