#include "ui/modal_window.h"

#include <QEventLoop>
#include <QWidget>

void run_modal_window(QWidget* window, QWidget* owner, modal_state* state) {
    if (state->running) return;
    state->running = true;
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

    if (owner) {
        owner->setEnabled(true);
        owner->raise();
        owner->activateWindow();
    }
    window->hide();
}

void end_modal_window(modal_state* state) {
    state->running = false;
    if (state->loop) state->loop->quit();
}
