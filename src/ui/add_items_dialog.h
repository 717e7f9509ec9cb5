// The Add Items dialog: modal over the main window, created once and reset on every opening.
#pragma once

class QWidget;

void add_items_dialog_open(QWidget* owner);
