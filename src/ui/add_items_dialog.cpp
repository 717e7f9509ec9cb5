#include "ui/add_items_dialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "acquire/add_items.h"
#include "ui/load_start.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/qt_ports.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "workspace/workspace.h"

namespace {

constexpr int DIALOG_WIDTH = 554;
constexpr int DIALOG_HEIGHT = 286;
constexpr int EMPTY_LINES = 10;

class add_items_window : public QWidget {
  public:
    explicit add_items_window(QWidget* owner) : QWidget(owner, dialog_window_flags()) {
        setObjectName(QStringLiteral("Add_Baobei"));
        setWindowTitle(QStringLiteral("添加宝贝"));
        auto* label = new QLabel(QStringLiteral("输入宝贝地址，一行一个："), this);
        label->setGeometry(14, 15, 518, 17);
        edit_ = new QPlainTextEdit(this);
        edit_->setGeometry(14, 44, 518, 156);
        edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        button_ = new QPushButton(this);
        button_->setGeometry(205, 218, 138, 25);
        connect(button_, &QPushButton::clicked, this, [this] { button_pressed(); });
        // Escape closes the dialog unless items load (the close box is greyed then).
        modal.escape_closes = [] { return true; };
        apply_dialog_font(this);
        set_window_size(this, DIALOG_WIDTH, DIALOG_HEIGHT, false);
        center_window(this);
    }

    modal_state modal;
    workspace* space = nullptr;  // where the items load

    // Empty text of ten lines, the add caption, the worker idle.
    void reset() {
        (void)space->load().end();
        edit_->setPlainText(QString(QStringLiteral("\n")).repeated(EMPTY_LINES));
        button_->setText(QStringLiteral("添加到宝贝列表"));
        button_->setEnabled(true);
        edit_->setFocus();
    }

    // Either end notification of the worker, and the close box when it is enabled.
    void finish() {
        // The close box comes back when the window's loop ends.
        end_modal_window(&modal);
    }

  protected:
    // Reached only while the close box is enabled (the modal pattern swallows the others). The
    // window only hides.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        finish();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) edit_->setFocus();
        QWidget::changeEvent(event);
    }

  private:
    void button_pressed() {
        switch (load_button_action(space->load())) {
            case load_button::add:
                add();
                break;
            case load_button::stop:
                button_->setEnabled(false);
                (void)space->load().request_stop();
                break;
            case load_button::none:
                break;
        }
    }

    void add() {
        std::vector<std::string> ids;
        const add_items_outcome outcome = add_items_collect(to_gbk(edit_->toPlainText()), &ids);
        if (outcome == add_items_outcome::ids) {
            if (!start_dialog_load(this, *space, std::move(ids), &asker_, [this] { finish(); }))
                return;
            set_modal_close_enabled(this, &modal, false);
            button_->setText(QStringLiteral("停止"));
            return;
        }
        if (const char* warning = add_items_warning(outcome)) {
            show_message_box(this, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                             from_gbk(warning));
            edit_->setFocus();
        }
    }

    qt_prompt asker_{this, nullptr};  // the load's questions stand over the dialog

    QPlainTextEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
};

// Created once over the main window; gone with it (tests make several main windows).
QPointer<add_items_window> g_window;

}  // namespace

void add_items_dialog_open(QWidget* owner, workspace& space) {
    if (!g_window) g_window = new add_items_window(owner);
    if (g_window->modal.running) return;
    g_window->space = &space;
    g_window->reset();
    run_modal_window(g_window, owner, &g_window->modal);
}

QWidget* add_items_dialog_window() {
    return g_window;
}

void add_items_dialog_end() {
    if (g_window) g_window->finish();
}
