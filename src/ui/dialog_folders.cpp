/*
 * Keeps the start folders of the file dialogs in a small text file of "key = value" lines. A
 * lookup reads the file afresh and checks that the folder still exists; storing reads the current
 * entries, changes one and writes the file anew. Nothing is cached, so the file is the single
 * source between calls.
 */
#include "ui/dialog_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <map>

#include "common/settings.h"

namespace {

const char* key_of(save_kind kind) {
    switch (kind) {
        case save_kind::package:
            return "package";
        case save_kind::open_package:
            return "open_package";
        default:
            return "address_list";
    }
}

QString state_file() {
    return settings_folder() + QLatin1Char('/') + QLatin1String(DIALOG_FOLDERS_FILE);
}

// The `key = value` lines of the state file; empty when it is missing, unreadable or too large.
std::map<QString, QString> read_state() {
    std::map<QString, QString> values;
    QFile file(state_file());
    // A missing file reports size 0, so it passes the first test and is caught by the failing
    // open.
    if (file.size() > DIALOG_FOLDERS_LIMIT || !file.open(QIODevice::ReadOnly)) return values;
    const QString text = QString::fromUtf8(file.read(DIALOG_FOLDERS_LIMIT));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The first "=" splits the line, so a folder may contain more of them: "package =
        // /data/a=b" gives /data/a=b.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals < 0) continue;
        // Written as "key = value": one space after "=", the folder exactly as it was.
        QString value = line.mid(equals + 1);
        if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
        values[line.left(equals).trimmed()] = value;
    }
    return values;
}

// A line break inside a folder name would split its entry in two when the file is read back.
bool holds_line_break(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar(0));
}

}  // namespace

QString settings_folder() {
    return QString::fromStdString(user_settings_folder());
}

QString documents_folder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString start_folder(save_kind kind) {
    std::map<QString, QString> values = read_state();
    auto found = values.find(QLatin1String(key_of(kind)));
    // A relative path would depend on the working directory, so it counts as not remembered.
    if (found != values.end() && QDir::isAbsolutePath(found->second) &&
        QFileInfo(found->second).isDir())
        return found->second;
    return documents_folder();
}

bool remember_folder(save_kind kind, const QString& folder) {
    if (folder.isEmpty() || holds_line_break(folder)) return false;
    // Starting from the stored entries keeps the address_list folder when the package folder
    // changes.
    std::map<QString, QString> values = read_state();
    values[QLatin1String(key_of(kind))] = folder;
    if (!QDir().mkpath(settings_folder())) return false;
    QSaveFile file(state_file());
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray text = "# The folders the save dialogs start in.\n";
    for (const auto& [key, value] : values) {
        if (key != QLatin1String("package") && key != QLatin1String("address_list")) continue;
        text += key.toUtf8() + " = " + value.toUtf8() + '\n';
    }
    file.write(text);
    // commit puts the new file in place of the old one and also reports an earlier failed write;
    // until then the old file stands.
    return file.commit();
}
