/*
 * Shows one stored item in a reusable window and carries a saved edit on into the list and the
 * log. edit_list_item loads the item, fills the window and blocks in its modal loop; the window
 * then either saves through item_edit_save or closes with nothing changed. The two halves share
 * the window's values and saved members: fill resets them before the loop, save sets them, and
 * edit_list_item reads them after the loop has ended.
 */
#include "ui/edit_item_dialog.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <string>

#include "app/item_edit.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/window_helpers.h"
#include "util/gbk.h"
#include "workspace/workspace.h"

namespace {

constexpr int DIALOG_WIDTH = 560;
constexpr int DIALOG_HEIGHT = 420;
constexpr int MARGIN = 14, LABEL_WIDTH = 70, ROW_HEIGHT = 22;
// With the numbers above the fields start at 14 + 70 = 84 and are 560 - 84 - 28 = 448 wide.
constexpr int FIELD_X = MARGIN + LABEL_WIDTH, FIELD_WIDTH = DIALOG_WIDTH - FIELD_X - 2 * MARGIN;
constexpr int NUMBER_WIDTH = 120;
constexpr int SKU_TABLE_HEIGHT = 210;
constexpr int SKU_PRICE_WIDTH = 100, SKU_QUANTITY_WIDTH = 80;
enum sku_column { SKU_NAMES = 0, SKU_PRICE = 1, SKU_QUANTITY = 2 };

const char* const COUNTER_STYLE = "color: palette(text)";
const char* const COUNTER_OVER_STYLE = "color: #c00000; font-weight: bold";

QString qt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

class edit_item_window : public QWidget {
  public:
    explicit edit_item_window(QWidget* owner) : QWidget(owner, dialog_window_flags()) {
        setObjectName(QStringLiteral("Edit_Baobei"));
        setWindowTitle(QStringLiteral("编辑宝贝"));
        build_fields();
        modal.escape_closes = [] { return true; };  // as the close box: nothing saved
        apply_dialog_font(this);
        set_window_size(this, DIALOG_WIDTH, DIALOG_HEIGHT, false);
        center_window(this);
    }

    modal_state modal;
    bool saved = false;
    item_edit values;  // as loaded, then as saved

    // Must run before each opening: it clears the saved mark of the last edit and replaces what
    // was typed then. It sets one table row per SKU in the order of values.skus, which typed()
    // relies on.
    void fill(const item_edit& loaded) {
        values = loaded;
        saved = false;
        title_->setText(qt(values.title));
        price_->setText(qt(values.price));
        num_->setText(qt(values.num));
        // With SKUs the item's quantity is theirs summed, shown as they are typed.
        num_->setReadOnly(!values.skus.empty());
        num_hint_->setVisible(!values.skus.empty());
        // Setting a cell emits itemChanged too. Without this mark the first quantity cell would
        // start a sum, and typed() reads the cells of every row, those of later rows being still
        // null on a first filling.
        filling_ = true;
        skus_->setRowCount(static_cast<int>(values.skus.size()));
        for (int r = 0; r < skus_->rowCount(); r++) {
            const sku_edit& sku = values.skus[static_cast<size_t>(r)];
            auto* names = new QTableWidgetItem(qt(sku.names));
            // Left without the editable flag: names are only shown, and typed() never reads them
            // back.
            names->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            names->setToolTip(names->text());
            skus_->setItem(r, SKU_NAMES, names);
            skus_->setItem(r, SKU_PRICE, new QTableWidgetItem(qt(sku.price)));
            skus_->setItem(r, SKU_QUANTITY, new QTableWidgetItem(qt(sku.quantity)));
        }
        filling_ = false;
        skus_->setEnabled(!values.skus.empty());
        // Replaces the stored quantity set above, and can run only now that every row has its
        // cells.
        if (!values.skus.empty()) show_quantity_sum();
        // Called outright because setText emits no textChanged when the new title equals the old
        // one, and the counter would then keep its earlier state.
        show_counter();
        title_->setFocus();
        title_->end(false);
    }

  protected:
    // The same way out as the cancel button: saved is still false from fill, so edit_list_item
    // leaves the list alone. The event is ignored, so the modal loop has to be ended here.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();  // the window only hides
        end_modal_window(&modal);
    }

  private:
    // Places everything by hand, y running down the window: title at 15, counter at 39, price at
    // 65, quantity at 97, table at 129, buttons at 129 + 210 + 16 = 355. The buttons end at 380 of
    // the 420 available, so a new row needs a larger DIALOG_HEIGHT.
    void build_fields() {
        int y = 15;
        title_ = line(QStringLiteral("宝贝标题："), QStringLiteral("title"), y, FIELD_WIDTH);
        y += ROW_HEIGHT + 2;
        counter_ = new QLabel(this);
        counter_->setObjectName(QStringLiteral("title_bytes"));
        counter_->setGeometry(FIELD_X, y, FIELD_WIDTH, ROW_HEIGHT - 4);
        y += ROW_HEIGHT + 4;
        price_ = line(QStringLiteral("价格："), QStringLiteral("price"), y, NUMBER_WIDTH);
        y += ROW_HEIGHT + 10;
        num_ = line(QStringLiteral("数量："), QStringLiteral("num"), y, NUMBER_WIDTH);
        num_hint_ = new QLabel(QStringLiteral("有规格时为各规格数量之和"), this);
        num_hint_->setGeometry(FIELD_X + NUMBER_WIDTH + 10, y + 3, FIELD_WIDTH - NUMBER_WIDTH - 10,
                               ROW_HEIGHT - 4);
        y += ROW_HEIGHT + 10;
        label(QStringLiteral("规格："), y);
        skus_ = new QTableWidget(0, 3, this);
        skus_->setObjectName(QStringLiteral("skus"));
        skus_->setHorizontalHeaderLabels(
            {QStringLiteral("规格"), QStringLiteral("价格"), QStringLiteral("数量")});
        skus_->verticalHeader()->setVisible(false);
        skus_->horizontalHeader()->setSectionResizeMode(SKU_NAMES, QHeaderView::Stretch);
        skus_->setColumnWidth(SKU_PRICE, SKU_PRICE_WIDTH);
        skus_->setColumnWidth(SKU_QUANTITY, SKU_QUANTITY_WIDTH);
        skus_->setSelectionMode(QAbstractItemView::SingleSelection);
        skus_->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        skus_->setGeometry(FIELD_X, y, FIELD_WIDTH, SKU_TABLE_HEIGHT);
        y += SKU_TABLE_HEIGHT + 16;
        auto* ok = button(QStringLiteral("确定"), QStringLiteral("ok"), DIALOG_WIDTH / 2 - 110, y);
        auto* cancel =
            button(QStringLiteral("取消"), QStringLiteral("cancel"), DIALOG_WIDTH / 2 + 10, y);
        connect(ok, &QPushButton::clicked, this, [this] { save(); });
        connect(cancel, &QPushButton::clicked, this, [this] { end_modal_window(&modal); });
        connect(title_, &QLineEdit::textChanged, this, [this] { show_counter(); });
        for (QLineEdit* edit : {title_, price_, num_})
            connect(edit, &QLineEdit::returnPressed, this, [this] { save(); });
        // Only a quantity changes the sum, so edits of a price are passed over here and picked up
        // by typed() at saving.
        connect(skus_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            if (!filling_ && item->column() == SKU_QUANTITY) show_quantity_sum();
        });
    }

    void label(const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(MARGIN, y + 3, LABEL_WIDTH, ROW_HEIGHT - 4);
    }

    QLineEdit* line(const QString& caption, const QString& name, int y, int width) {
        label(caption, y);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(FIELD_X, y, width, ROW_HEIGHT);
        return edit;
    }

    QPushButton* button(const QString& caption, const QString& name, int x, int y) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, y, 100, 25);
        b->setAutoDefault(false);
        return b;
    }

    // The item as the widgets show it now. It starts from a copy of values so that whatever has no
    // editable widget, such as the SKU names, is carried over unchanged. Row r stands for
    // values.skus[r], so the table must not be sorted or lose rows.
    item_edit typed() const {
        item_edit now = values;
        now.title = title_->text().toStdString();
        now.price = price_->text().toStdString();
        now.num = num_->text().toStdString();
        for (int r = 0; r < skus_->rowCount(); r++) {
            sku_edit& sku = now.skus[static_cast<size_t>(r)];
            sku.price = skus_->item(r, SKU_PRICE)->text().toStdString();
            sku.quantity = skus_->item(r, SKU_QUANTITY)->text().toStdString();
        }
        return now;
    }

    // A title over the limit only turns the counter red and bold; the OK button stays usable, and
    // whether such a title is accepted is decided by item_edit_save.
    void show_counter() {
        bool over = false;
        counter_->setText(qt(item_edit_title_counter(title_->text().toStdString(), &over)));
        counter_->setStyleSheet(QString::fromUtf8(over ? COUNTER_OVER_STYLE : COUNTER_STYLE));
    }

    // Being read-only stops the user's typing but not setText, so the sum still reaches the field.
    void show_quantity_sum() { num_->setText(qt(item_edit_quantity(typed()))); }

    // Only a result of 1 counts as saved. A negative one is shown as an error and anything else as
    // a warning, and both leave the dialog open with the typed text, values and saved untouched.
    void save() {
        const item_edit now = typed();
        std::string message;
        const int result = item_edit_save(*items, now, &message);
        if (result != 1) {
            show_message_box(this, result < 0 ? QStringLiteral("错误") : QStringLiteral("提示"),
                             result < 0 ? box_icon::error : box_icon::warning, box_buttons::ok,
                             qt(message));
            return;
        }
        // Set before the loop is ended, as edit_list_item reads both once it returns.
        values = now;
        saved = true;
        end_modal_window(&modal);
    }

  public:
    // Not owned. It is set at every opening, because the window outlives a single edit, and save()
    // dereferences it unchecked.
    store* items = nullptr;  // where the edit is saved

  private:
    QLineEdit *title_ = nullptr, *price_ = nullptr, *num_ = nullptr;
    QLabel *counter_ = nullptr, *num_hint_ = nullptr;
    QTableWidget* skus_ = nullptr;
    bool filling_ = false;
};

// Created once over the main window; gone with it (tests make several main windows).
QPointer<edit_item_window> g_window;

}  // namespace

// Checks and loads first, so that an item that cannot be edited never brings up the dialog; a
// failed load shows its message in a box instead.
void edit_list_item(QWidget* owner, workspace& space, const std::string& id) {
    if (!space.list().contains(id) || space.may_change(list_change_kind::edit) != list_block::none)
        return;
    item_edit loaded;
    std::string message;
    if (item_edit_load(space.items(), id.c_str(), &loaded, &message) != 1) {
        show_message_box(owner, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                         qt(message));
        return;
    }
    if (!g_window) g_window = new edit_item_window(owner);
    // The modal loop keeps handling events, so a second call can arrive while the dialog is open.
    // Going on would overwrite the fields being typed in.
    if (g_window->modal.running) return;
    g_window->items = &space.items();
    g_window->fill(loaded);
    run_modal_window(g_window, owner, &g_window->modal);
    // The owner may have been destroyed during the loop and the window with it, which turns
    // g_window null; hence the test before saved is read.
    if (!g_window || !g_window->saved) return;
    std::string title, price;
    // The list shows the item's texts as derived from the saved values, not as they were loaded.
    item_edit_list_texts(g_window->values, &title, &price);
    space.list().set_texts(id, title, price);
    // The log takes GBK, while the dialog's texts are UTF-8.
    space.to_user().log->log(gbk_from_utf8(item_edit_log_line(g_window->values).c_str()));
}

QWidget* edit_item_dialog_window() {
    return g_window;
}
