// Text at the Qt edge: the program's GBK texts to UTF-16 and back.
#pragma once

#include <QString>
#include <string>

QString from_gbk(const char* gbk_text);
std::string to_gbk(const QString& text);
