// The "编辑宝贝" dialog: one listed item's title, price, quantity and SKUs, changed before export
// and saved into its stored row (app/item_edit.h holds the logic). Modal over the main window,
// created once and filled anew on every opening.
#pragma once

#include <string>

class QWidget;
class workspace;

// Edits the listed item `id` (F2 and the list's context menu) in a dialog over `owner`: nothing
// while the list may not change or for an item the list does not hold. A saved edit is written
// into the item's stored row, shows in its list row at once and is logged.
void edit_list_item(QWidget* owner, workspace& space, const std::string& id);

// The dialog's window once created, else null (tests drive it from inside its loop).
QWidget* edit_item_dialog_window();
