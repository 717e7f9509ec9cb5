// The "编辑宝贝" dialog: one listed item's title, price, quantity and SKUs, changed before export
// and saved into its cache row (app/item_edit.h holds the logic). Modal over the main window,
// created once and filled anew on every opening.
#pragma once

class QWidget;
class main_window;

// Edits the item of list row `index` (F2 and the list's context menu): nothing while an export
// runs or for a row that does not exist. A saved edit shows in the row at once and is logged.
void edit_list_item(main_window* window, int index);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* edit_item_dialog_window();
