// What makes the program a desktop program like any other: Qt's own texts in Chinese, the
// program's icon on every window, the icon's file for launchers.
#pragma once

#include <QIcon>
#include <QString>

// Qt's catalogues loaded for the Chinese user interface: file dialogs, the overwrite question,
// the edit menus of text boxes; the browser's menus.
inline constexpr const char* QT_CATALOGUES[] = {"qtbase", "qtwebengine"};
inline constexpr const char* UI_LOCALE = "zh_CN";

// Loads Qt's Chinese catalogues into the application, from the program's installed share folder
// or else from Qt's own translations folder, and makes Chinese the default locale. Returns the
// number of catalogues loaded. Call once, after the application object exists.
int load_qt_translations();

// The program's icon (built into the program).
QIcon app_icon();
// Sets the icon on every window of the application and names its launcher.
void apply_app_icon();
// The icon's file for a launcher: the installed one beside the menu entry, else the copy beside
// the program in the build folder; empty when neither exists.
QString app_icon_file();
