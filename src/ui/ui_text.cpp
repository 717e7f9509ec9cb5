#include "ui/ui_text.h"

#include <cstring>

#include "util/text.h"

namespace {

std::string convert(const char* from, const char* to, const char* text, size_t length) {
    if (length == 0) return std::string();
    // GBK never needs more than 2 bytes per UTF-8 byte; UTF-8 at most 3 per 2 GBK bytes.
    std::string out(length * 2 + 4, '\0');
    size_t produced = 0;
    if (text_convert(from, to, text, length, out.data(), out.size(), &produced) < 0 &&
        produced == 0)
        return std::string();
    out.resize(produced);
    return out;
}

}  // namespace

QString from_gbk(const char* gbk_text) {
    if (!gbk_text) return QString();
    size_t length = strlen(gbk_text);
    std::string utf8 = convert("gbk", "utf-8", gbk_text, length);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return convert("utf-8", "gbk", utf8.constData(), static_cast<size_t>(utf8.size()));
}
