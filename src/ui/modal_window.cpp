#include "ui/modal_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

// Owners with a modal window running over them, once per running window.
std::vector<const QWidget*> g_blocked_owners;

// Swallows close requests of the owner, and of the window while its close box is greyed; ends
// the loop when the window stays hidden (a window whose close event was simply accepted).
class modal_guard : public QObject {
  public:
    modal_guard(QWidget* window, QWidget* owner, modal_state* state)
        : window_(window), owner_(owner), state_(state) {
        window_->installEventFilter(this);
        if (owner_) {
            owner_->installEventFilter(this);
            g_blocked_owners.push_back(owner_);
        }
    }
    ~modal_guard() override {
        window_->removeEventFilter(this);
        if (owner_) {
            owner_->removeEventFilter(this);
            auto found = std::find(g_blocked_owners.begin(), g_blocked_owners.end(), owner_);
            if (found != g_blocked_owners.end()) g_blocked_owners.erase(found);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool refused_close = event->type() == QEvent::Close &&
                             (watched == owner_ || (watched == window_ && !state_->close_enabled));
        if (refused_close) {
            event->ignore();
            return true;
        }
        // Escape reaches the window from a control that does not use it itself.
        if (watched == window_ && event->type() == QEvent::KeyPress && state_->escape_closes) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (state_->close_enabled && state_->escape_closes()) window_->close();
                return true;
            }
        }
        // Checked once the events in hand are done: a window that changes its flags is hidden
        // and shown again at once, and must keep its loop.
        if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous() &&
            state_->running)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (state_->running && !window_->isVisible()) end_modal_window(state_);
                },
                Qt::QueuedConnection);
        return false;
    }

  private:
    QWidget* window_;
    QWidget* owner_;
    modal_state* state_;
};

// Makes `window` a child window of `owner`, so that the window system knows it as transient for
// the owner, and window-modal over it. The window keeps its place and its buttons. Always a
// dialog: on X11 only dialogs get WM_TRANSIENT_FOR, and a plain window (the browser) would be
// buried by a click on the main window.
void attach_to_owner(QWidget* window, QWidget* owner) {
    Qt::WindowFlags flags = window->windowFlags();
    Qt::WindowFlags wanted = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (window->parentWidget() != owner || flags != wanted) {
        QPoint place = window->pos();
        window->setParent(owner, wanted);
        window->move(place);
    }
    if (window->windowModality() != Qt::WindowModal) {
        window->hide();  // modality is fixed while a window is shown
        window->setWindowModality(Qt::WindowModal);
    }
}

// Tells the window system about a changed close box without hiding and re-showing the window,
// which QWidget::setWindowFlags would do.
void apply_close_box(QWidget* window, bool enabled) {
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowCloseButtonHint) == enabled) return;
    flags.setFlag(Qt::WindowCloseButtonHint, enabled);
    // Without this hint the platform would put the default buttons back.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}

}  // namespace

Qt::WindowFlags dialog_window_flags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

void run_modal_window(QWidget* window, QWidget* owner, modal_state* state) {
    if (state->running) return;
    if (owner) attach_to_owner(window, owner);
    apply_close_box(window, state->close_enabled);
    state->running = true;
    modal_guard guard(window, owner, state);
    window->show();
    window->raise();
    window->activateWindow();
    if (owner) owner->setEnabled(false);
    // A window whose parent is the owner would be disabled with it.
    window->setEnabled(true);

    QEventLoop loop;
    state->loop = &loop;
    if (state->running) loop.exec();
    state->loop = nullptr;
    state->running = false;
    set_modal_close_enabled(window, state, true);

    if (owner) owner->setEnabled(true);
    window->hide();
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
}

void end_modal_window(modal_state* state) {
    state->running = false;
    if (state->loop) state->loop->quit();
}

void set_modal_close_enabled(QWidget* window, modal_state* state, bool enabled) {
    state->close_enabled = enabled;
    apply_close_box(window, enabled);
}

bool modal_window_runs_over(const QWidget* owner) {
    return std::find(g_blocked_owners.begin(), g_blocked_owners.end(), owner) !=
           g_blocked_owners.end();
}
