#include "ui/browser_shell.h"

namespace {

shell_port* g_shell = nullptr;

}  // namespace

void set_browser_shell(shell_port* shell) {
    g_shell = shell;
}

shell_port* browser_shell() {
    return g_shell;
}
