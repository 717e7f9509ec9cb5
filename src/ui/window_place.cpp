/*
 * Saves a window's geometry as one base64 line in the settings folder and restores it from there.
 */
#include "ui/window_place.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

#include "ui/dialog_folders.h"

namespace {

QString place_file() {
    return settings_folder() + QLatin1Char('/') + QLatin1String(WINDOW_PLACE_FILE);
}

}  // namespace

bool restore_window_place(QWidget* window) {
    QFile file(place_file());
    // A missing file has size 0, so it passes the limit and is turned away by open().
    if (file.size() > WINDOW_PLACE_LIMIT || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray kept = QByteArray::fromBase64(file.read(WINDOW_PLACE_LIMIT).trimmed());
    // Qt checks the saved form and keeps the window on a screen that exists now.
    return !kept.isEmpty() && window->restoreGeometry(kept);
}

bool remember_window_place(const QWidget* window) {
    if (!QDir().mkpath(settings_folder())) return false;
    // QSaveFile replaces the old file only at commit(), so a failed write keeps the previous
    // place.
    QSaveFile file(place_file());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(window->saveGeometry().toBase64() + '\n');
    return file.commit();
}
