#include <dlfcn.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <string>
#include <vector>

#include "common/shared_state.h"
#include "ui/browser_module.h"
#include "ui/message_boxes.h"

namespace {

using module_entry = browser_module* (*)();

browser_module* g_module = nullptr;

// Where the library may be, in the order tried.
std::vector<std::string> module_paths() {
    const std::string folder = app_dir();
    return {folder + "/" + BROWSER_MODULE_FILE,
            folder + "/../" + BAOBEI_MODULE_DIR + "/" + BROWSER_MODULE_FILE};
}

}  // namespace

// Qt's own (QtGui exports them; its private headers declare them): the OpenGL context every other
// of the program shares. The browser engine needs one from before it starts; the application
// object makes it at its start when asked (prepare_web_engine), which would load the OpenGL
// driver at every start, so the desktop program makes it as it loads the browser.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// What the application object does at its start for Qt::AA_ShareOpenGLContexts (the attribute
// itself may no longer be set, and the engine asks only for the context). A context that cannot
// be made is kept all the same: the engine then draws without the GPU.
void share_opengl_contexts() {
    if (qt_gl_global_share_context()) return;
    auto* context = new QOpenGLContext(qApp);  // goes with the application object
    context->setFormat(QSurfaceFormat::defaultFormat());
    (void)context->create();
    qt_gl_set_global_share_context(context);
}

// The library at `path`, opened with every symbol bound now, so that one the program lacks fails
// here rather than in the middle of a harvest. The library stays loaded for the process's life.
browser_module* open_module(const std::string& path, std::string* error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* failure = nullptr;
    if (library) {
        if (auto entry = reinterpret_cast<module_entry>(dlsym(library, BROWSER_MODULE_ENTRY)))
            return entry();
        failure = dlerror();
        dlclose(library);
    } else {
        failure = dlerror();
    }
    *error += (error->empty() ? "" : "; ") + std::string(failure ? failure : path.c_str());
    return nullptr;
}

}  // namespace

browser_module* browser_module_load(std::string* error) {
    if (g_module) return g_module;
    std::string reasons;
    if (auto linked = reinterpret_cast<module_entry>(dlsym(RTLD_DEFAULT, BROWSER_MODULE_ENTRY))) {
        g_module = linked();
    } else {
        share_opengl_contexts();
        for (const std::string& path : module_paths())
            if ((g_module = open_module(path, &reasons))) break;
    }
    if (!g_module && error) *error = reasons;
    return g_module;
}

browser_module* browser_module_loaded() {
    return g_module;
}

browser_module* browser_module_for(QWidget* owner) {
    std::string error;
    browser_module* module = browser_module_load(&error);
    if (!module)
        show_message_box(owner, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                         QStringLiteral("无法加载浏览器组件: ") + QString::fromUtf8(error.c_str()));
    return module;
}
