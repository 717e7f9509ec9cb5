// The Add Category dialog: modal over the main window.
#pragma once

class QWidget;

void add_category_dialog_open(QWidget* owner);
