#include "ui/browser_profile.h"

#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cstdlib>
#include <string>

#include "app/data_dir.h"

namespace {

// Adds the switches of `wanted` that `flags` does not name yet.
std::string with_switches(std::string flags, const std::string& wanted) {
    size_t start = 0;
    while (start < wanted.size()) {
        size_t end = wanted.find(' ', start);
        if (end == std::string::npos) end = wanted.size();
        std::string one = wanted.substr(start, end - start);
        if (!one.empty() && flags.find(one) == std::string::npos)
            flags += (flags.empty() ? "" : " ") + one;
        start = end + 1;
    }
    return flags;
}

bool has_display() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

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

void prepare_web_engine(bool offscreen) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine describes its graphics set-up at every start; nobody needs that on the console.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    std::string wanted = BROWSER_ENGINE_SWITCHES;
    if (offscreen) wanted += std::string(" ") + OFFSCREEN_ENGINE_SWITCHES;
    const char* flags = getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", with_switches(flags ? flags : "", wanted).c_str(), 1);
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (offscreen && !has_display() && !(platform && *platform))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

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
