/*
 * Makes the program fit the desktop: Chinese texts for Qt's own dialogs, one icon for its windows,
 * and that icon's path for launchers. Both the catalogue search and the icon file search try the
 * installed location under the prefix first and then a fallback, taking the first hit. The
 * application object must exist before the folder lookups, since they start from its folder.
 */
#include "ui/desktop_integration.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// BAOBEI_ICON_NAME, BAOBEI_ICON_DIR and BAOBEI_TRANSLATIONS_DIR come from the build: the names
// and the folders (relative to the install prefix) that the install step uses.

namespace {

// The prefix the program is installed under: the folder above its own.
QString install_prefix() {
    // The ".." is resolved in the text of the path: /opt/app/bin gives /opt/app.
    return QDir(QCoreApplication::applicationDirPath() + QLatin1String("/..")).absolutePath();
}

}  // namespace

int load_qt_translations() {
    QLocale::setDefault(QLocale(QLatin1String(UI_LOCALE)));
    const QString folders[] = {
        install_prefix() + QLatin1Char('/') + QLatin1String(BAOBEI_TRANSLATIONS_DIR),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    int loaded = 0;
    for (const char* catalogue : QT_CATALOGUES) {
        const QString name = QLatin1String(catalogue) + QLatin1Char('_') + QLatin1String(UI_LOCALE);
        for (const QString& folder : folders) {
            auto* translator = new QTranslator(QCoreApplication::instance());
            // The first folder that yields a usable catalogue wins, so qtbase is not installed
            // twice; a failed translator is deleted at once, a loaded one lives as long as the
            // application, its parent.
            if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
                loaded++;
                break;
            }
            delete translator;
        }
    }
    return loaded;
}

QIcon app_icon() {
    return QIcon(QStringLiteral(":/" BAOBEI_ICON_NAME ".svg"));
}

void apply_app_icon() {
    QApplication::setWindowIcon(app_icon());
    QGuiApplication::setDesktopFileName(QStringLiteral(BAOBEI_ICON_NAME));
}

QString app_icon_file() {
    const QString file = QStringLiteral(BAOBEI_ICON_NAME ".svg");
    const QString candidates[] = {
        install_prefix() + QLatin1Char('/') + QLatin1String(BAOBEI_ICON_DIR) + QLatin1Char('/') +
            file,
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + file,
    };
    // isFile passes over a folder that happens to have the icon's name.
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    return QString();
}
