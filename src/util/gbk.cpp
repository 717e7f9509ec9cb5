#include "util/gbk.h"

#include <cstring>

#include "util/text.h"

namespace {

// Any GBK character is at most 3 UTF-8 bytes and any UTF-8 character gives at most 2 GBK
// bytes, so 3 bytes per input byte (plus the terminator) always suffice.
std::string convert(const char* from, const char* to, const char* text) {
    if (!text || !*text) return std::string();
    size_t length = strlen(text);
    std::string out(length * 3 + 1, '\0');
    size_t produced = 0;
    if (text_convert(from, to, text, length, out.data(), out.size(), &produced) < 0 &&
        produced == 0)
        return std::string();
    out.resize(produced);
    return out;
}

}  // namespace

std::string gbk_from_utf8(const char* utf8) {
    return convert("utf-8", "gbk", utf8);
}

std::string utf8_from_gbk(const char* gbk) {
    return convert("gbk", "utf-8", gbk);
}

size_t gbk_prefix_length(const char* gbk, size_t max_bytes) {
    if (!gbk) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk);
    size_t n = 0;
    while (bytes[n]) {
        size_t step = (bytes[n] >= 0x81 && bytes[n + 1]) ? 2 : 1;
        if (n + step > max_bytes) break;
        n += step;
    }
    return n;
}
