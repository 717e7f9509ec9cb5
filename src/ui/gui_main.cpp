// baobei-copy: the desktop program.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "ui/browser_module.h"
#include "ui/browser_profile.h"
#include "ui/gui_startup.h"

int main(int argc, char** argv) {
    prepare_web_engine(false);
    QApplication app(argc, argv);
    int code = run_desktop_program();
    // Only a browser that was used holds a profile to write back.
    if (browser_module* browser = browser_module_loaded()) browser->close_profile();
    // Workers may still hold threads and the GUI thread's windows; the process ends as a whole.
    fflush(nullptr);
    _exit(code);
}
