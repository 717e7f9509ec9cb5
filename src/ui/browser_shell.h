// Where the pages a user opens from the browser window in a new window go: the program's shell
// (its web browser); null, the desktop's opener directly. Held by the program, so that the
// browser library it loads later finds the one set at start.
#pragma once

struct shell_port;

// The shell outlives its use.
void set_browser_shell(shell_port* shell);
shell_port* browser_shell();
