/*
 * Converts between GBK bytes and QString, going through UTF-8 both ways.
 */
#include "ui/ui_text.h"

#include "util/gbk.h"

QString from_gbk(const char* gbk_text) {
    return QString::fromStdString(utf8_from_gbk(gbk_text));
}

std::string to_gbk(const QString& text) {
    return gbk_from_utf8(text.toUtf8().constData());
}
