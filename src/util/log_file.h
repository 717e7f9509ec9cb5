// The log file: every log line, as shown with its time stamp, also goes to
// log/YYYY-MM-DD.log in the data folder (UTF-8, one line each), so that nothing is lost when the
// log box empties itself or the program ends. Several programs may write to one data folder at
// once: each line is one write to a file opened for appending, so lines never interleave. The day
// file stays open from line to line; the first line of a new day opens that day's file.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* LOG_FILE_FOLDER = "log";  // below the data folder
inline constexpr int LOG_FILE_DAYS_KEPT = 30;          // older day files are deleted at start

// Starts the log file in `data_dir`: creates the folder and deletes the day files more than
// LOG_FILE_DAYS_KEPT days older than today. Returns false (and writes no file later) when the
// folder cannot be made. Safe to call again with another folder (the file open in the last one
// is closed); an empty one stops the file.
bool log_file_start(const std::string& data_dir);
// Today's file (empty when no log file is started).
std::string log_file_path();
// Appends "STAMP TEXT" and a line end to today's file; TEXT in UTF-8, its CR LF taken as plain
// line breaks. Nothing when no log file is started; a failed write is dropped (the line is
// still shown).
void log_file_append(std::string_view stamp, std::string_view utf8_text);
