// The folder each save dialog starts in: the folder of its last chosen file, kept in a small
// state file in the settings folder; the user's documents folder the first time.
#pragma once

#include <QString>

// Which file dialog a folder belongs to.
enum class save_kind { package, address_list, open_package };

inline constexpr const char* DIALOG_FOLDERS_FILE = "dialog_folders.conf";
// A state file larger than this is not ours: it is ignored (and replaced on the next save).
inline constexpr qint64 DIALOG_FOLDERS_LIMIT = 64 * 1024;

// $XDG_CONFIG_HOME/baobei-copy (an absolute XDG_CONFIG_HOME only), else ~/.config/baobei-copy.
QString settings_folder();
// The user's documents folder (XDG_DOCUMENTS_DIR), else the home folder when it does not exist.
QString documents_folder();

// The folder the dialog of `kind` starts in: the remembered one while it exists, else the
// documents folder.
QString start_folder(save_kind kind);
// Remembers `folder` for the dialog of `kind`, rewriting the state file under a temporary name.
// A folder whose name holds a line break is not remembered. Returns true when written.
bool remember_folder(save_kind kind, const QString& folder);
