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

// The one font of every dialog control: a "宋体"-like CJK face at the size of the platform's
// dialog font, built on first use.
const QFont& dialog_font();
// Sets the dialog font on the window and every child.
void apply_dialog_font(QWidget* window);

// Asks for a file to write ("filter_text" shown, `pattern` like "*.txt"; its extension is added
// to a name without one). Returns the chosen path, or an empty text when cancelled.
QString show_save_dialog(QWidget* owner, const QString& title, const QString& filter_text,
                         const QString& pattern);
// The folder part of a chosen path, without the final "/" except for the root.
QString folder_of(const QString& path);

// Opens an address in the user's default web browser.
void open_web_page(const QString& address);
