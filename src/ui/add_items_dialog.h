// The Add Items dialog: modal over the main window, created once and reset on every opening.
#pragma once

class QWidget;

// Shows the dialog modally over `owner` and returns when it is closed. The first call creates
// the window; later calls reset and reuse it.
void add_items_dialog_open(QWidget* owner);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* add_items_dialog_window();
