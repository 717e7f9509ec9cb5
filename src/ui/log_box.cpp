#include "ui/log_box.h"

#include <QScrollBar>

#include "util/digest.h"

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
    }
    char stamp[16] = "";
    if (!format_time_now(stamp, sizeof stamp)) stamp[0] = '\0';
    QString line = QString::fromLatin1(stamp) + QLatin1Char(' ') + text;
    held_ += static_cast<int>(line.size()) + 2;
    // Texts carry CR LF line ends of their own; the box shows them as line breaks.
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    moveCursor(QTextCursor::End);
    insertPlainText(line + QLatin1Char('\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
