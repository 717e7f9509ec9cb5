#include "ui/item_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "app/list_order.h"
#include "common/item_row.h"
#include "ui/ui_text.h"

namespace {

constexpr int TITLE_WIDTH = 413;
constexpr int PRICE_WIDTH = 76;
constexpr int STATUS_WIDTH = 68;

QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setToolTip(text);
    return item;
}

}  // namespace

item_list::item_list(QWidget* parent) : QTableWidget(0, 3, parent) {
    setHorizontalHeaderLabels(
        {QStringLiteral("宝贝标题"), QStringLiteral("价格"), QStringLiteral("状态")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(0, TITLE_WIDTH);
    setColumnWidth(1, PRICE_WIDTH);
    setColumnWidth(2, STATUS_WIDTH);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's minimum (from the font) would make the rows taller than designed.
    verticalHeader()->setMinimumSectionSize(ITEM_LIST_ROW_HEIGHT);
    verticalHeader()->setDefaultSectionSize(ITEM_LIST_ROW_HEIGHT);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShadow(QFrame::Sunken);
}

item_list::~item_list() {
    for (item_row* row : rows_) item_row_free(row);
}

void item_list::append_row(item_row* row) {
    insert_row(rowCount(), row);
}

void item_list::insert_row(int index, item_row* row) {
    insertRow(index);
    setItem(index, 0, cell(from_gbk(row->title), Qt::AlignLeft));
    setItem(index, 1, cell(from_gbk(row->price), Qt::AlignLeft));
    setItem(index, 2, cell(QString(), Qt::AlignHCenter));
    rows_.insert(rows_.begin() + index, row);
    emit rows_changed();
}

void item_list::set_row_texts(int index, const char* title, const char* price) {
    item_row* row = row_at(index);
    if (!row) return;
    item_row_set_texts(row, title, price);
    for (int column : {0, 1}) {
        item(index, column)->setText(from_gbk(column == 0 ? row->title : row->price));
        item(index, column)->setToolTip(item(index, column)->text());
    }
    emit rows_changed();
}

item_row* item_list::row_at(int index) const {
    if (index < 0 || index >= row_total()) return nullptr;
    return rows_[static_cast<size_t>(index)];
}

int item_list::first_selected() const {
    for (int r = 0; r < row_total(); r++)
        if (selectionModel()->isRowSelected(r, QModelIndex())) return r;
    return -1;
}

int item_list::selected_count() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

void item_list::set_status(int index, const QString& text) {
    if (QTableWidgetItem* item = this->item(index, 2)) item->setText(text);
}

void item_list::ensure_visible(int index) {
    if (QTableWidgetItem* item = this->item(index, 0)) scrollToItem(item);
}

void item_list::select_all_rows() {
    selectAll();
}

void item_list::invert_selection() {
    if (row_total() == 0) return;
    QItemSelection all(model()->index(0, 0), model()->index(row_total() - 1, columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

namespace {

removed_row removed(int index, const item_row* row) {
    return {index, row->id, row->title, row->price};
}

}  // namespace

std::vector<removed_row> item_list::delete_selected() {
    if (selected_count() == row_total()) return clear_rows();
    std::vector<removed_row> gone;
    for (int r = row_total() - 1; r >= 0; r--) {
        if (!selectionModel()->isRowSelected(r, QModelIndex())) continue;
        removeRow(r);
        gone.push_back(removed(r, rows_[static_cast<size_t>(r)]));
        item_row_free(rows_[static_cast<size_t>(r)]);
        rows_.erase(rows_.begin() + r);
    }
    if (!gone.empty()) emit rows_changed();
    return {gone.rbegin(), gone.rend()};
}

std::vector<removed_row> item_list::clear_rows() {
    std::vector<removed_row> gone;
    gone.reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); r++)
        gone.push_back(removed(static_cast<int>(r), rows_[r]));
    setRowCount(0);
    for (item_row* row : rows_) item_row_free(row);
    rows_.clear();
    if (!gone.empty()) emit rows_changed();
    return gone;
}

void item_list::sort_rows(int column, bool descending) {
    std::vector<list_sort_key> keys;
    keys.reserve(rows_.size());
    for (const item_row* row : rows_) keys.push_back({row->title, row->price});
    const std::vector<int> order =
        list_sort_order(keys, column == 1 ? list_column::price : list_column::title, descending);
    std::vector<item_row*> sorted;
    sorted.reserve(rows_.size());
    for (int from : order) sorted.push_back(rows_[static_cast<size_t>(from)]);
    rows_ = std::move(sorted);
    clearSelection();
    setUpdatesEnabled(false);
    for (int r = 0; r < row_total(); r++) {
        item(r, 0)->setText(from_gbk(rows_[static_cast<size_t>(r)]->title));
        item(r, 0)->setToolTip(item(r, 0)->text());
        item(r, 1)->setText(from_gbk(rows_[static_cast<size_t>(r)]->price));
        item(r, 1)->setToolTip(item(r, 1)->text());
    }
    setUpdatesEnabled(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column,
                                         descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit rows_changed();
}
