// The modal-window pattern of the program's dialogs: a window created once, then shown over its
// disabled owner while a nested event loop runs, until the window ends it.
#pragma once

class QEventLoop;
class QWidget;

// One per dialog window; lives as long as the window.
struct modal_state {
    bool running = false;        // on while the nested loop runs
    QEventLoop* loop = nullptr;  // the loop to wake, set while running
};

// Shows `window`, disables `owner` and runs a nested event loop until end_modal_window (or the
// application's exit); then enables the owner, raises it and hides the window. Returns at once
// when the window's loop already runs further out. GUI thread only.
void run_modal_window(QWidget* window, QWidget* owner, modal_state* state);
// Clears the running flag and wakes the nested loop. Safe when no loop runs.
void end_modal_window(modal_state* state);
