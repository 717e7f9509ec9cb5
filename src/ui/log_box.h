// The main window's log box: read-only, time-stamped lines, emptied before it grows too large.
#pragma once

#include <QPlainTextEdit>
#include <string>

// Characters the box holds at most, counting a line end as the two characters CR LF.
inline constexpr int LOG_BOX_LIMIT = 131072;
// Room kept for the next line: the box is emptied at LOG_BOX_LIMIT - LOG_BOX_SPARE characters.
inline constexpr int LOG_BOX_SPARE = 1023;

class log_box : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit log_box(QWidget* parent);
    // Appends "HH:MM:SS text" as one line and scrolls to the end; the line goes to the log file
    // too. Near its limit the box is emptied first and says where the whole log is.
    void append_line(const QString& text);
    // Characters held, each line end counted as two.
    int held() const { return held_; }

  private:
    // Shows the stamped line; returns the stamp.
    std::string show_line(const QString& text);
    int held_ = 0;
};
