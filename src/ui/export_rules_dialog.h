// The "导出规则" dialog: price, title, stock and picture rules of the export, read from the
// settings and saved back to the settings file. Modal over the main window, created once.
#pragma once

class QWidget;

// Shows the dialog modally over `owner`, its fields filled from the settings in force, and
// returns when it is closed. Saving writes the settings file and puts the rules in force.
void export_rules_dialog_open(QWidget* owner);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* export_rules_dialog_window();
