// The desktop program's start-up around the shared steps: the window, the start-up thread and
// the desktop shortcut offer.
#pragma once

class main_window;
class qt_frontend;

// Offers the desktop shortcut when there is none and the user has not declined for good.
void offer_shortcut(main_window* window);
// Runs the whole start-up and the event loop; returns the exit code.
int run_desktop_program(qt_frontend* front);
