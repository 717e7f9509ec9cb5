/*
 * Edits the export rules as text in a reusable window and puts them in force once they are written
 * to disk. reset() fills the fields from the current settings, and check() judges them again on
 * each change of a text, showing the reason and disabling the save button while they are unusable.
 * save() goes through a copy of the settings: file first, then memory, then the log, and closes
 * only when the file was written. form() is the single place where the widgets are read back.
 */
#include "ui/export_rules_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstring>
#include <iterator>

#include "app/export_rules_form.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/export_rules.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/window_helpers.h"
#include "util/log_sink.h"

namespace {

constexpr int DIALOG_WIDTH = 470;
constexpr int DIALOG_HEIGHT = 508;
constexpr int LABEL_X = 14, LABEL_WIDTH = 150;
constexpr int FIELD_X = 170, FIELD_WIDTH = 270, ROW_HEIGHT = 22;

// The rounding choices: what the list shows, and the setting's text.
struct rounding_choice {
    const char* caption;
    const char* value;
};
// The order here is the order in the combo box, so an index in one is an index in the other:
// choosing the second entry gives "0.1". A value must be spelled exactly as price_round_text
// returns it, or reset() finds no match and leaves the former choice standing.
const rounding_choice ROUNDINGS[] = {
    {"不取整", "none"},
    {"取整到 0.1 元", "0.1"},
    {"取整到 1 元", "1"},
    {"向上取整到 .90", ".9"},
};

class export_rules_window : public QWidget {
  public:
    explicit export_rules_window(QWidget* owner) : QWidget(owner, dialog_window_flags()) {
        setObjectName(QStringLiteral("Export_Rules"));
        setWindowTitle(QStringLiteral("导出规则"));
        build_fields();
        modal.escape_closes = [] { return true; };  // as the close box: nothing saved
        apply_dialog_font(this);
        set_window_size(this, DIALOG_WIDTH, DIALOG_HEIGHT, false);
        center_window(this);
    }

    modal_state modal;

    // The fields as the settings in force hold them.
    void reset() {
        // Read anew at each opening, so text typed before a cancelled closing is dropped.
        const export_rules_form form = export_rules_form_from(settings());
        factor_->setText(QString::fromStdString(form.price_factor));
        add_->setText(QString::fromStdString(form.price_add));
        // The stored text is parsed and turned back into text before it is compared, so the table
        // is matched against the standard spelling and not the stored one. The starting value
        // stands if parsing sets nothing.
        price_rounding rounding = price_rounding::none;
        (void)parse_price_round(form.price_round, &rounding);
        for (int i = 0; i < int(std::size(ROUNDINGS)); i++)
            if (strcmp(ROUNDINGS[i].value, price_round_text(rounding)) == 0)
                round_->setCurrentIndex(i);
        replace_->setPlainText(QString::fromStdString(form.title_replace));
        prefix_->setText(QString::fromStdString(form.title_prefix));
        suffix_->setText(QString::fromStdString(form.title_suffix));
        stock_->setText(QString::fromStdString(form.stock));
        full_size_->setChecked(form.full_size_pictures);
        columns_67_->setChecked(form.columns_67);
        // The signals sent while the fields were being set judged a half-filled form, and a line
        // edit given its old text sends none. This call judges the complete one.
        check();
        factor_->setFocus();
    }

  protected:
    // Ignoring the event keeps the window and its widgets for the next opening; the modal loop
    // does not end by itself then, so it is ended here.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();  // the window only hides
        end_modal_window(&modal);
    }

  private:
    // Stacks the rows downwards from y = 15: the three price rows at 15, 47 and 79, the
    // replacement box at 133, the message at 385 and the buttons at 437. They end at 462 of 508,
    // so added rows soon need a larger DIALOG_HEIGHT.
    void build_fields() {
        int y = 15;
        factor_ = line(QStringLiteral("价格倍数："), QStringLiteral("price_factor"), &y);
        add_ = line(QStringLiteral("加价（元，可为负）："), QStringLiteral("price_add"), &y);
        label(QStringLiteral("取整："), y);
        round_ = new QComboBox(this);
        round_->setObjectName(QStringLiteral("price_round"));
        for (const rounding_choice& c : ROUNDINGS) round_->addItem(QString::fromUtf8(c.caption));
        round_->setGeometry(FIELD_X, y, FIELD_WIDTH, ROW_HEIGHT);
        y += ROW_HEIGHT + 10;
        // This caption stands above its box and is too long for the usual 150 pixels, so it is
        // given 440.
        label(QStringLiteral("标题替换（每行一条：旧文字=新文字）："), y, FIELD_X + FIELD_WIDTH);
        y += ROW_HEIGHT;
        replace_ = new QPlainTextEdit(this);
        replace_->setObjectName(QStringLiteral("title_replace"));
        // Without wrapping, one line on the screen is one replacement rule.
        replace_->setLineWrapMode(QPlainTextEdit::NoWrap);
        replace_->setGeometry(LABEL_X, y, FIELD_X + FIELD_WIDTH - LABEL_X, 90);
        y += 100;
        prefix_ = line(QStringLiteral("标题前缀："), QStringLiteral("title_prefix"), &y);
        suffix_ = line(QStringLiteral("标题后缀："), QStringLiteral("title_suffix"), &y);
        stock_ = line(QStringLiteral("固定库存（空为不变）："), QStringLiteral("stock"), &y);
        full_size_ =
            new QCheckBox(QStringLiteral("主图和规格图下载原图（去掉缩略图尺寸后缀）"), this);
        full_size_->setObjectName(QStringLiteral("full_size_pictures"));
        full_size_->setGeometry(LABEL_X, y, FIELD_X + FIELD_WIDTH - LABEL_X, ROW_HEIGHT);
        y += ROW_HEIGHT + 6;
        columns_67_ = new QCheckBox(QStringLiteral("生成 67 列数据包（卖家工具新版的格式）"), this);
        columns_67_->setObjectName(QStringLiteral("package_columns_67"));
        columns_67_->setGeometry(LABEL_X, y, FIELD_X + FIELD_WIDTH - LABEL_X, ROW_HEIGHT);
        y += ROW_HEIGHT + 6;
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("message"));
        message_->setStyleSheet(QStringLiteral("color: #c00000"));
        message_->setWordWrap(true);
        // Two rows high, since a wrapped reason may need a second line.
        message_->setGeometry(LABEL_X, y, FIELD_X + FIELD_WIDTH - LABEL_X, 2 * ROW_HEIGHT);
        y += 2 * ROW_HEIGHT + 8;
        save_ = button(QStringLiteral("保存"), QStringLiteral("save"), 130, y);
        auto* cancel = button(QStringLiteral("取消"), QStringLiteral("cancel"), 250, y);
        connect(save_, &QPushButton::clicked, this, [this] { save(); });
        connect(cancel, &QPushButton::clicked, this, [this] { end_modal_window(&modal); });
        // The combo box and the check boxes are not connected: changing them leaves the message as
        // it is, and form() reads them at the next check.
        for (QLineEdit* edit : {factor_, add_, prefix_, suffix_, stock_})
            connect(edit, &QLineEdit::textChanged, this, [this] { check(); });
        connect(replace_, &QPlainTextEdit::textChanged, this, [this] { check(); });
    }

    void label(const QString& text, int y, int width = LABEL_WIDTH) {
        auto* l = new QLabel(text, this);
        l->setGeometry(LABEL_X, y + 3, width, ROW_HEIGHT - 4);
    }

    // Adds a captioned field and moves *y on by 22 + 10 = 32, so the caller must not step past the
    // row again.
    QLineEdit* line(const QString& caption, const QString& name, int* y) {
        label(caption, *y);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(FIELD_X, *y, FIELD_WIDTH, ROW_HEIGHT);
        *y += ROW_HEIGHT + 10;
        return edit;
    }

    QPushButton* button(const QString& caption, const QString& name, int x, int y) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, y, 90, 25);
        b->setAutoDefault(false);
        return b;
    }

    // Texts are passed on exactly as typed; judging and converting them is left to the
    // export_rules_form functions.
    export_rules_form form() const {
        export_rules_form f;
        f.price_factor = factor_->text().toStdString();
        f.price_add = add_->text().toStdString();
        // A combo box with nothing selected reports -1, which is read as the first choice, "none".
        f.price_round = ROUNDINGS[round_->currentIndex() < 0 ? 0 : round_->currentIndex()].value;
        f.title_replace = replace_->toPlainText().toStdString();
        f.title_prefix = prefix_->text().toStdString();
        f.title_suffix = suffix_->text().toStdString();
        f.stock = stock_->text().toStdString();
        f.full_size_pictures = full_size_->isChecked();
        f.columns_67 = columns_67_->isChecked();
        return f;
    }

    // Shows why the fields cannot be saved, as they are typed; only usable fields are saved.
    bool check() {
        // An empty message means the fields are usable; the label, the button and the result all
        // follow from it.
        const std::string message = export_rules_form_check(form());
        message_->setText(QString::fromStdString(message));
        save_->setEnabled(message.empty());
        return message.empty();
    }

    void save() {
        // The button is disabled for unusable fields, but the state is checked again at the click
        // so that nothing is written on the strength of an older check. The box repeats the text
        // check() has just put into the label.
        if (!check()) {
            show_message_box(this, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                             message_->text());
            return;
        }
        // Works on a copy, so settings this dialog does not show keep their values and nothing in
        // force changes until the file is written.
        app_settings values = settings();
        export_rules_form_apply(form(), &values);
        std::string error;
        // On failure the dialog stays open with the typed text, and the rules in force are still
        // the former ones.
        if (!settings_save_export_rules(values, &error)) {
            show_message_box(
                this, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                QStringLiteral("导出规则保存失败：\n") + QString::fromStdString(error));
            return;
        }
        settings_set_export_rules(values);
        // Built only to describe the new rules in the log.
        export_settings chosen;
        (void)export_settings_from(values, &chosen, nullptr);
        log_line(describe_export_rules(chosen.rules, chosen.options).c_str());
        end_modal_window(&modal);
    }

    // The widgets are children of the window, which deletes them; these pointers are set once in
    // build_fields and do not own anything.
    QLineEdit *factor_ = nullptr, *add_ = nullptr, *prefix_ = nullptr, *suffix_ = nullptr,
              *stock_ = nullptr;
    QComboBox* round_ = nullptr;
    QPlainTextEdit* replace_ = nullptr;
    QCheckBox* full_size_ = nullptr;
    QCheckBox* columns_67_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Created once over the main window; gone with it (tests make several main windows).
QPointer<export_rules_window> g_window;

}  // namespace

void export_rules_dialog_open(QWidget* owner) {
    // The window belongs to the owner of the first call; a new one is made only after that owner
    // has taken it down.
    if (!g_window) g_window = new export_rules_window(owner);
    // A call made from inside the running loop returns at once, since reset() would wipe what is
    // being typed.
    if (g_window->modal.running) return;
    g_window->reset();
    run_modal_window(g_window, owner, &g_window->modal);
}

QWidget* export_rules_dialog_window() {
    return g_window;
}
