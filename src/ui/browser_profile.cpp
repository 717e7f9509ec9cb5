#include "ui/browser_profile.h"

#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <string>

#include "app/data_dir.h"

namespace {

// Reports changes of the document: once for each batch of changes, as the observer delivers
// them (the window coalesces reports that queue up). It runs in the program's own script world,
// out of reach of the page's scripts, from the end of the page's load on. No timer: a hidden
// page's timers are slowed to one a second.
QString page_change_script() {
    return QStringLiteral(
               "new MutationObserver(function () { console.log('%1'); })"
               ".observe(document, {subtree: true, childList: true, characterData: true});")
        .arg(QLatin1String(PAGE_CHANGED_MESSAGE));
}

QWebEngineProfile* make_profile() {
    QString folder =
        QString::fromStdString(data_folder()) + QLatin1Char('/') + BROWSER_PROFILE_FOLDER;
    auto* profile = new QWebEngineProfile(QLatin1String(BROWSER_PROFILE_NAME), qApp);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QWebEngineScript script;
    script.setName(QStringLiteral("page-change"));
    script.setInjectionPoint(QWebEngineScript::Deferred);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(page_change_script());
    profile->scripts()->insert(script);
    return profile;
}

QPointer<QWebEngineProfile> g_profile;

}  // namespace

QWebEngineProfile* browser_profile() {
    if (!g_profile) g_profile = make_profile();
    return g_profile;
}

void close_browser_profile() {
    if (!g_profile) return;
    delete g_profile;
    QEventLoop loop;
    QTimer::singleShot(BROWSER_PROFILE_CLOSE_MS, &loop, &QEventLoop::quit);
    loop.exec();
}

void end_web_engine() {
    close_browser_profile();
    delete QCoreApplication::instance();
}
