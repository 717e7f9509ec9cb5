// The Add Items dialog: modal over the main window, created once and reset on every opening.
#pragma once

class QWidget;
struct load_run;

// Shows the dialog modally over `owner` and returns when it is closed. The first call creates
// the window; later calls reset and reuse it.
void add_items_dialog_open(QWidget* owner);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* add_items_dialog_window();

// The dialog's item load once the window exists, else null (tests stop a stuck run with it).
load_run* add_items_dialog_load();
