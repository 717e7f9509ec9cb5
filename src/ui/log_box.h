// The main window's log box: read-only, time-stamped lines, emptied before it grows too large.
#pragma once

#include <QPlainTextEdit>

// Characters the box holds at most, counting a line end as the two characters CR LF.
inline constexpr int LOG_BOX_LIMIT = 131072;
// Room kept for the next line: the box is emptied at LOG_BOX_LIMIT - LOG_BOX_SPARE characters.
inline constexpr int LOG_BOX_SPARE = 1023;

class log_box : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit log_box(QWidget* parent);
    // Appends "HH:MM:SS text" as one line (emptying the box first near its limit) and scrolls
    // to the end.
    void append_line(const QString& text);
    // Characters held, each line end counted as two.
    int held() const { return held_; }

  private:
    int held_ = 0;
};
