// The menu "宝贝来源": whether loads take item records from the vendor's item-data service or
// from each item's own page in the program's browser (ITEM_SOURCE). A choice is saved into the
// settings file, as the export rules are, and holds from the next load on.
#pragma once

class QMenuBar;
class QWidget;

inline constexpr const char* ITEM_SOURCE_MENU = "宝贝来源(&I)";
inline constexpr const char* VENDOR_SOURCE_CHOICE = "厂商数据服务";
inline constexpr const char* PAGE_SOURCE_CHOICE = "宝贝网页 (在程序的浏览器中读取)";

// Adds the menu to `bar`; its boxes are shown over `parent`.
void add_item_source_menu(QMenuBar* bar, QWidget* parent);
