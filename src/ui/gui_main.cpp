// baobei-copy: the desktop program.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "ui/browser_profile.h"
#include "ui/gui_startup.h"

int main(int argc, char** argv) {
    prepare_web_engine(false);
    QApplication app(argc, argv);
    int code = run_desktop_program();
    close_browser_profile();
    // Workers may still hold threads and the GUI thread's windows; the process ends as a whole.
    fflush(nullptr);
    _exit(code);
}
