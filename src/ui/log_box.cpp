#include "ui/log_box.h"

#include <QScrollBar>

#include "util/digest.h"
#include "util/log_file.h"

log_box::log_box(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShadow(QFrame::Sunken);
    // Drawn white although read-only.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
}

void log_box::append_line(const QString& text) {
    if (held_ >= LOG_BOX_LIMIT - LOG_BOX_SPARE) {
        clear();
        held_ = 0;
        // The lines go on in the log file; the box says where.
        const std::string file = log_file_path();
        if (!file.empty())
            show_line(QStringLiteral("日志过长，已清空 (完整日志: %1)")
                          .arg(QString::fromStdString(file)));
    }
    log_file_append(show_line(text), text.toUtf8().toStdString());
}

std::string log_box::show_line(const QString& text) {
    char stamp[16] = "";
    if (!format_time_now(stamp, sizeof stamp)) stamp[0] = '\0';
    QString line = QString::fromLatin1(stamp) + QLatin1Char(' ') + text;
    held_ += static_cast<int>(line.size()) + 2;
    // Texts carry CR LF line ends of their own; the box shows them as line breaks.
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    moveCursor(QTextCursor::End);
    insertPlainText(line + QLatin1Char('\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    return stamp;
}
