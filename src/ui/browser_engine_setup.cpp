// What the browser engine needs before the application object exists, in the program itself:
// the browser library (browser_module.h) may be loaded only later, or never.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <cstdlib>
#include <string>

#include "ui/browser_profile.h"  // prepare_web_engine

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

}  // namespace

void prepare_web_engine(bool offscreen) {
    // The shared context is made with the application object and loads the OpenGL driver (tens
    // of megabytes under a display): not at the start of a program whose browser may never be
    // used.
    if (offscreen) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
