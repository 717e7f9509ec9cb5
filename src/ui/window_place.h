// The main window's size and place, kept between runs in a small file in the settings folder.
#pragma once

#include <QtGlobal>

class QWidget;

inline constexpr const char* WINDOW_PLACE_FILE = "main_window.conf";
// A larger file is not ours and is ignored.
inline constexpr qint64 WINDOW_PLACE_LIMIT = 4096;

// Gives the window its remembered size, place and maximised state; false (the window as it was)
// when nothing usable is kept.
bool restore_window_place(QWidget* window);
// Keeps the window's size, place and maximised state. Returns true when written.
bool remember_window_place(const QWidget* window);
