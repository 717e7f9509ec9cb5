// The Add Category dialog: modal over the main window, created once and reset on every opening.
#pragma once

class QWidget;
class workspace;

// Control ids of the login check box and the login button (their object names carry them too).
inline constexpr int LOGIN_CHECK_ID = 36119;
inline constexpr int LOGIN_BUTTON_ID = 36120;

// Requests the harvesting rules while none were received (an error box over `owner` and no
// dialog when that fails), then shows the dialog modally over `owner` and returns when it is
// closed. The first call creates the window; later calls reset and reuse it.
void add_category_dialog_open(QWidget* owner, workspace& space);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* add_category_dialog_window();
// Ends the dialog's loop as its load's end does (tests give a stuck dialog up with it).
void add_category_dialog_end();

// Replaces the pause between pages (tests); null restores the painting pause.
void add_category_dialog_set_pause(void (*pause)(int milliseconds));
