// Window and shell helpers shared by the main window and the dialogs.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

// Gives a window its designed size. Sizes are designed as outer sizes of a window with a 19-pixel
// caption and a 3-pixel fixed frame (4 when resizable); the window system adds its own
// decorations, so the widget gets the client part. A reference window adds its height beyond the
// designed 21 pixels. Not resizable: the size is fixed.
void set_window_size(QWidget* window, int width, int height, bool resizable,
                     QWidget* reference = nullptr);
// Moves the window to the centre of its screen's available area.
void center_window(QWidget* window);
// Shows `window` again when minimised and brings it to the front (as far as the window manager
// lets a program do so).
void bring_forward(QWidget* window);

// The one font of every dialog control: a "宋体"-like CJK face at the size of the platform's
// dialog font, built on first use.
const QFont& dialog_font();
// Sets the dialog font on the window and every child.
void apply_dialog_font(QWidget* window);

// Opens an address in the user's default web browser through xdg-open. When the desktop cannot
// open it (no xdg-open; later, when the opener fails to start, crashes or ends with a non-zero
// exit status), says so in the log and on standard error instead of doing nothing. Returns true
// when the opener was started.
bool open_web_page(const QString& address);
// Opens a local folder in the file manager, reporting a failure like open_web_page.
bool open_folder(const QString& folder);
