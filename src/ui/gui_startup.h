// The desktop program's start-up: start-up steps, the main window over its workspace, the
// start-up thread, the desktop shortcut offer, and the message loop.
#pragma once

class main_window;

// Offers the desktop shortcut over `window` unless the marker file or the shortcut exists.
void offer_shortcut(main_window* window);

// Runs the desktop program; returns the exit code.
int run_desktop_program();
