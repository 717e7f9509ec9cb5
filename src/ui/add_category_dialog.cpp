#include "ui/add_category_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <memory>

#include "harvest/category_address.h"
#include "harvest/category_commands.h"
#include "harvest/harvest_browser.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/rules_request.h"
#include "ui/browser_module.h"
#include "ui/gui_harvest_hooks.h"
#include "ui/load_start.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/qt_ports.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "workspace/workspace.h"

namespace {

constexpr int DIALOG_WIDTH = 594;
constexpr int DIALOG_HEIGHT = 405;
// Characters the result box holds, a line break counting two.
constexpr int RESULT_BOX_LIMIT = 131072;

void (*g_pause)(int) = gui_harvest_pause;

// The wait cursor while the dialog works; the arrow again when it ends.
class wait_cursor {
  public:
    void show() {
        if (shown_) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }
    void hide() {
        if (!shown_) return;
        QApplication::restoreOverrideCursor();
        shown_ = false;
    }

  private:
    bool shown_ = false;
};

QLabel* add_label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

QPushButton* add_button(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(x, y, w, h);
    return button;
}

class add_category_window : public QWidget, public harvest_view {
  public:
    explicit add_category_window(QWidget* owner) : QWidget(owner, dialog_window_flags()) {
        setObjectName(QStringLiteral("Add_Category"));
        setWindowTitle(QStringLiteral("添加宝贝分类"));
        build_controls();
        // Escape closes the dialog unless a harvest or a load runs.
        modal.escape_closes = [this] { return !harvesting_; };
        // Enter in the address box starts the harvest, as the button would.
        connect(address_, &QLineEdit::returnPressed, this, [this] {
            if (harvest_button_->isEnabled()) harvest_button_->click();
        });
        apply_dialog_font(this);
        connect_controls();
    }
    ~add_category_window() override {
        if (browser_) browser_module_loaded()->set_listener({});
    }

    modal_state modal;
    category_harvest harvest;
    workspace* space = nullptr;  // where the items load

    // The first opening: reset, place, and the login check box as the rules start it.
    void first_setup() {
        reset();
        set_window_size(this, DIALOG_WIDTH, DIALOG_HEIGHT, false);
        center_window(this);
        const harvest_rules* rules = harvest_rules_current();
        login_check_->setChecked(rules && rules->login_ticked);
        login_button_->setEnabled(login_check_->isChecked());
        address_->setFocus();
    }

    // Every opening: an empty dialog, the worker idle, the login option as rule 18 says.
    void reset() {
        category_harvest_reset(&harvest);
        (void)space->load().end();
        unsetCursor();
        clear_result();
        add_button_->setText(QStringLiteral("添加到宝贝列表"));
        add_button_->setEnabled(false);
        address_->clear();
        address_->setEnabled(true);
        harvest_button_->setEnabled(true);
        count_label_->clear();
        login_check_->setEnabled(true);
        login_button_->setEnabled(login_check_->isChecked());
        const harvest_rules* rules = harvest_rules_current();
        bool login_option = rules && login_option_available(*rules);
        login_check_->setVisible(login_option);
        login_button_->setVisible(login_option);
        address_->setFocus();
    }

    // Either end notification of the worker, and the close box when it is enabled.
    void finish() {
        // The close box comes back when the window's loop ends.
        end_modal_window(&modal);
    }

    void clear_result() override {
        result_->clear();
        result_chars_ = 0;
    }
    void append_result_line(const char* text) override {
        QString line = from_gbk(text) + QStringLiteral("\r\n");
        int room = RESULT_BOX_LIMIT - result_chars_;
        if (room <= 0) return;
        line.truncate(room);
        result_chars_ += static_cast<int>(line.size());
        result_->moveCursor(QTextCursor::End);
        result_->insertPlainText(line);
        result_->verticalScrollBar()->setValue(result_->verticalScrollBar()->maximum());
    }
    void set_count_label(const char* text) override { count_label_->setText(from_gbk(text)); }
    void enable_add_button(bool enabled) override { add_button_->setEnabled(enabled); }
    bool login_option_shown() override { return !login_check_->isHidden(); }

    void restore_harvest_controls() override {
        cursor_.hide();
        unsetCursor();
        harvest_button_->setEnabled(true);
        login_check_->setEnabled(true);
        login_button_->setEnabled(login_check_->isChecked());
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Reached only while the close box is enabled (the modal pattern swallows the others).
        // The window only hides; during a direct harvest the close box does nothing. A browser
        // harvest is left as it is, with the browser blanked: its notifications are ignored.
        event->ignore();
        if (harvesting_) return;
        browser_module* browser = browser_module_loaded();
        if (browser && browser->window_exists()) browser->navigate(BLANK_PAGE, false);
        finish();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) address_->setFocus();
        QWidget::changeEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Releasing the left button over the address box selects all of it, ready to paste
        // over; after the box's own handling of the release, which may clear a selection.
        if (watched == address_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            QMetaObject::invokeMethod(address_, &QLineEdit::selectAll, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

  private:
    void build_controls() {
        add_label(this, QStringLiteral("宝贝分类地址："), 14, 18, 86, 17);
        address_ = new QLineEdit(this);
        address_->setGeometry(100, 13, 349, 21);
        address_->installEventFilter(this);
        harvest_button_ = add_button(this, QStringLiteral("批量获取宝贝地址"), 457, 10, 116, 25);
        result_ = new QPlainTextEdit(this);
        result_->setGeometry(14, 49, 558, 187);
        result_->setReadOnly(true);
        result_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPalette white = result_->palette();
        white.setColor(QPalette::Base, Qt::white);
        result_->setPalette(white);
        count_label_ = add_label(this, QString(), 14, 243, 160, 21);
        add_button_ = add_button(this, QStringLiteral("添加到宝贝列表"), 212, 252, 145, 25);
        add_label(this, QStringLiteral("免责声明："), 14, 293, 558, 23);
        add_label(
            this,
            QStringLiteral("由于淘宝网系统本身的调整可能会影响到软件无法获取宝贝分类页中的宝贝"
                           "地址，因此我们无法保证[添加宝贝分类]功能永久可用，但我们会尽力而为。"),
            14, 313, 568, 30)
            ->setWordWrap(true);
        login_check_ = new QCheckBox(
            QStringLiteral("如果无法批量获取宝贝地址，可以尝试勾选此项，登录淘宝网获取宝贝分类："),
            this);
        login_check_->setGeometry(14, 347, 430, 18);
        login_check_->setObjectName(QString::number(LOGIN_CHECK_ID));
        login_button_ = add_button(this, QStringLiteral("登录淘宝网"), 446, 343, 96, 21);
        login_button_->setObjectName(QString::number(LOGIN_BUTTON_ID));
        login_button_->setEnabled(false);
    }

    void connect_controls() {
        connect(harvest_button_, &QPushButton::clicked, this, [this] { harvest_pressed(); });
        connect(add_button_, &QPushButton::clicked, this, [this] { add_pressed(); });
        connect(login_button_, &QPushButton::clicked, this, [this] { login_pressed(); });
        connect(login_check_, &QCheckBox::clicked, this, [this](bool ticked) {
            login_button_->setEnabled(ticked);
            if (ticked) login_button_->setFocus();
        });
    }

    void harvest_pressed() {
        const harvest_rules* rules = harvest_rules_current();
        std::string address = category_address_input(to_gbk(address_->text()));
        if (!rules || !category_address_accepted(*rules, address)) {
            show_message_box(this, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                             QStringLiteral("请输入一个正确的宝贝分类地址"));
            address_->setFocus();
            return;
        }
        harvest_button_->setEnabled(false);
        login_check_->setEnabled(false);
        login_button_->setEnabled(false);
        cursor_.show();
        harvesting_ = true;
        if (login_check_->isChecked()) {
            harvest_in_browser(address);
            return;
        }
        (void)harvest_direct(address, *rules, &harvest, this,
                             harvest_hooks{gui_harvest_fetch, g_pause});
        harvesting_ = false;
        restore_harvest_controls();
    }

    // The browser path: a first login in the browser window, then the harvest, which goes on
    // from the browser's notifications after this returns. The controls stay disabled until it
    // ends; the wait cursor gives way to a busy one over this dialog, as the user may have to
    // act in the browser window meanwhile.
    void harvest_in_browser(const std::string& address) {
        browser_module* browser = browser_for_harvest();
        if (!browser) {
            harvesting_ = false;
            restore_harvest_controls();
            return;
        }
        if (!browser->window_exists()) {
            cursor_.hide();
            show_message_box(this, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                             QStringLiteral("点击 [确定] 按钮后，请在随后弹出的窗口中使用您任意"
                                            "一个淘宝帐号登录。"));
            login_pressed();
        }
        harvesting_ = false;
        cursor_.hide();
        setCursor(Qt::BusyCursor);
        harvest.browser.async_mode = false;
        harvest_browser_start(address, browser_run());
    }

    // Opens the login page in the browser window and returns when the user has closed it.
    void login_pressed() {
        cursor_.hide();
        const harvest_rules* rules = harvest_rules_current();
        if (browser_module* browser = browser_for_harvest())
            browser->show_window(this, rules ? rule_text(*rules, RULE_LOGIN_ADDRESS) : nullptr);
    }

    // The browser, loaded when this dialog first needs it (null, after an error box, when it
    // cannot be); from then on its window's notifications drive the browser path of this
    // dialog's harvest.
    browser_module* browser_for_harvest() {
        browser_module* browser = browser_module_for(this);
        if (browser && !browser_) {
            browser_ = browser->make_port(this);
            browser->set_listener([this](browser_event event, const std::string& address) {
                if (harvest_rules_current()) harvest_browser_step(event, address, browser_run());
            });
        }
        return browser;
    }

    browser_harvest browser_run() {
        return browser_harvest{harvest_rules_current(), &harvest, this, browser_.get()};
    }

    void add_pressed() {
        switch (load_button_action(space->load())) {
            case load_button::add:
                if (!start_dialog_load(this, *space, category_ids(harvest), &asker_,
                                       [this] { finish(); }))
                    return;
                set_modal_close_enabled(this, &modal, false);
                address_->setEnabled(false);
                harvest_button_->setEnabled(false);
                add_button_->setText(QStringLiteral("停止"));
                break;
            case load_button::stop:
                add_button_->setEnabled(false);
                (void)space->load().request_stop();
                break;
            case load_button::none:
                break;
        }
    }

    QLineEdit* address_ = nullptr;
    QPushButton* harvest_button_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
    QLabel* count_label_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QCheckBox* login_check_ = nullptr;
    QPushButton* login_button_ = nullptr;
    int result_chars_ = 0;     // characters in the result box, "\r\n" counting two
    bool harvesting_ = false;  // a harvest runs inside the harvest button's handling
    wait_cursor cursor_;
    std::unique_ptr<browser_port> browser_;  // once the browser is loaded
    qt_prompt asker_{this, nullptr};         // the load's questions stand over the dialog
};

// Created once over the main window; gone with it (tests make several main windows).
QPointer<add_category_window> g_window;

// The rules, requested under the wait cursor while none were received. False after the error
// box over `owner`.
bool have_rules(QWidget* owner) {
    if (harvest_rules_current()) return true;
    wait_cursor cursor;
    cursor.show();
    std::string message;
    int got = harvest_rules_fetch(gui_harvest_fetch, &message);
    cursor.hide();
    if (got == 1) return true;
    show_message_box(owner, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                     from_gbk(message.c_str()));
    return false;
}

}  // namespace

void add_category_dialog_open(QWidget* owner, workspace& space) {
    if (g_window && g_window->modal.running) return;
    if (!have_rules(owner)) return;
    if (!g_window) {
        g_window = new add_category_window(owner);
        g_window->space = &space;
        g_window->first_setup();
    } else {
        g_window->space = &space;
        g_window->reset();
    }
    run_modal_window(g_window, owner, &g_window->modal);
}

QWidget* add_category_dialog_window() {
    return g_window;
}

void add_category_dialog_end() {
    if (g_window) g_window->finish();
}

void add_category_dialog_set_pause(void (*pause)(int)) {
    g_pause = pause ? pause : gui_harvest_pause;
}
