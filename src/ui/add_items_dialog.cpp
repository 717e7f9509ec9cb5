#include "ui/add_items_dialog.h"

// Placeholder until the dialog lands.
void add_items_dialog_open(QWidget*) {}
