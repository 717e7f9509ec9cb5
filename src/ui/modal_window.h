// The modal-window pattern of the program's dialogs: a window created once, then shown over its
// disabled owner while a nested event loop runs, until the window ends it.
//
// While the loop runs the window is a transient window of its owner (the window manager keeps it
// above the owner, and it has no taskbar entry of its own), the owner refuses to close, and the
// window's close box can be greyed with set_modal_close_enabled. Every modal window built on
// run_modal_window gets this; the window needs no code of its own for it.
#pragma once

#include <Qt>
#include <functional>

class QEventLoop;
class QWidget;

// One per dialog window; lives as long as the window.
struct modal_state {
    bool running = false;        // on while the nested loop runs
    bool close_enabled = true;   // off: the close box is greyed and close requests are ignored
    QEventLoop* loop = nullptr;  // the loop to wake, set while running
    // Whether Escape closes the window now (nothing runs in it); unset: Escape is the window's.
    std::function<bool()> escape_closes;
};

// Window flags of the program's dialogs: a title bar and a close box only (no minimise or
// maximise box), fixed size.
Qt::WindowFlags dialog_window_flags();

// Shows `window`, disables `owner` and runs a nested event loop until end_modal_window, until the
// window hides itself, or until the application's exit; then enables the owner, raises it and
// hides the window. Returns at once when the window's loop already runs further out.
// A window that is not yet a child of `owner` is made a dialog of it, transient for it, keeping
// its minimise and maximise boxes when it has them (the browser window). GUI thread only.
void run_modal_window(QWidget* window, QWidget* owner, modal_state* state);
// Clears the running flag and wakes the nested loop. Safe when no loop runs.
void end_modal_window(modal_state* state);

// Greys (false) or restores (true) the window's close box. While greyed, the close box and every
// other close request of the window are ignored. The loop's end restores it. GUI thread only.
void set_modal_close_enabled(QWidget* window, modal_state* state, bool enabled);

// True while a modal window of ours runs over `owner` (the owner then refuses to close).
bool modal_window_runs_over(const QWidget* owner);
