// The save-file dialog of the data package and of the address list: Qt's own file dialog (its
// texts in Chinese with the program's translations), starting in the folder remembered for it.
#pragma once

#include <QFileDialog>
#include <QString>

#include "ui/dialog_folders.h"

// How the dialog's suffix applies to a typed name.
enum class suffix_rule {
    when_missing,    // a name that does not end with the suffix gets it (the package's ".csv")
    when_no_suffix,  // a name without any suffix gets it (the address list's ".txt")
};

// What one save dialog asks.
struct save_dialog_setup {
    save_kind kind;       // whose folder it starts in and remembers
    QString title;        // window title
    QString filter_text;  // the one filter, like "文本文件 (*.txt)"
    QString suffix;       // without the dot, like "txt"
    suffix_rule rule;
};

// The typed name with the suffix rule applied. What the dialog reads as moving between folders
// stays as it is: "", ".", "..", "~", a name ending in "/", several quoted names.
QString with_suffix(const QString& typed, const QString& suffix, suffix_rule rule);

// Applies the suffix rule to the typed name before the dialog interprets it, so that "shop"
// saves "shop.csv" (asking before replacing it) instead of opening a folder "shop" beside it.
class save_file_dialog : public QFileDialog {
  public:
    save_file_dialog(QWidget* owner, const save_dialog_setup& setup);

  protected:
    void accept() override;

  private:
    QString suffix_;
    suffix_rule rule_;
};

// Asks for a file to write, over `owner`, starting in the dialog's remembered folder; remembers
// the chosen file's folder. Returns the chosen path, or an empty text when cancelled.
QString show_save_dialog(QWidget* owner, const save_dialog_setup& setup);
// The folder part of a chosen path, without the final "/" except for the root.
QString folder_of(const QString& path);
