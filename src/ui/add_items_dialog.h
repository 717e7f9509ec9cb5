// The Add Items dialog: modal over the main window, created once and reset on every opening.
#pragma once

class QWidget;
class workspace;

// Shows the dialog modally over `owner` and returns when it is closed; its items load into
// `space`. The first call creates the window; later calls reset and reuse it.
void add_items_dialog_open(QWidget* owner, workspace& space);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* add_items_dialog_window();
// Ends the dialog's loop as its load's end does (tests give a stuck dialog up with it).
void add_items_dialog_end();
