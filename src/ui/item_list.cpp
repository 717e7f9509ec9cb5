#include "ui/item_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "model/list_order.h"
#include "model/list_filter.h"
#include "common/item_row.h"
#include "ui/ui_text.h"

namespace {

// The export price column takes its room from the title: the four fill the list's width as the
// three did, with room left for the scroll bar.
constexpr int TITLE_WIDTH = 337;
constexpr int PRICE_WIDTH = 76;
constexpr int STATUS_WIDTH = 68;
// The four widths add up to 557; widening one column means taking the same from another.
constexpr int EXPORT_PRICE_WIDTH = 76;

// The flags leave out editing, and the tooltip gives the full text where the column cuts it short.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setToolTip(text);
    return item;
}

}  // namespace

item_list::item_list(QWidget* parent) : QTableWidget(0, 4, parent) {
    setHorizontalHeaderLabels({QStringLiteral("宝贝标题"), QStringLiteral("价格"),
                               QStringLiteral("状态"), QStringLiteral("导出价格")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(0, TITLE_WIDTH);
    setColumnWidth(1, PRICE_WIDTH);
    setColumnWidth(2, STATUS_WIDTH);
    setColumnWidth(EXPORT_PRICE_COLUMN, EXPORT_PRICE_WIDTH);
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

// The table deletes its own cells, but the records are plain pointers and have to be freed here.
item_list::~item_list() {
    for (item_row* row : rows_) item_row_free(row);
}

void item_list::append_row(item_row* row) {
    insert_row(rowCount(), row);
}

// The order matters: show_row() writes through item() without a null check, so the cells must
// exist first, and it reads rows_, so the record must be in place too. The index is not checked;
// the caller keeps it within 0 to row_total().
void item_list::insert_row(int index, item_row* row) {
    insertRow(index);
    setItem(index, 0, cell(QString(), Qt::AlignLeft));
    setItem(index, 1, cell(QString(), Qt::AlignLeft));
    setItem(index, 2, cell(QString(), Qt::AlignHCenter));
    setItem(index, EXPORT_PRICE_COLUMN, cell(QString(), Qt::AlignLeft));
    rows_.insert(rows_.begin() + index, row);
    show_row(index);
    emit rows_changed();
}

// Needs a valid index, as neither rows_ nor the cells are checked. The status is not touched,
// since it lives in its cell alone and not in the record.
void item_list::show_row(int index) {
    const item_row* row = rows_[static_cast<size_t>(index)];
    const QString texts[] = {from_gbk(row->title), from_gbk(row->price),
                             QString::fromStdString(export_price_text(rules_, row->price))};
    const int columns[] = {0, 1, EXPORT_PRICE_COLUMN};
    for (int c = 0; c < 3; c++) {
        item(index, columns[c])->setText(texts[c]);
        item(index, columns[c])->setToolTip(texts[c]);
    }
    setRowHidden(index, !title_matches(row->title, filter_));
}

// The rules are stored before the loop because show_row() computes the export price from rules_.
// Updates are off meanwhile, so a long list is painted once and not row by row.
void item_list::set_export_rules(const export_rules& rules) {
    rules_ = rules;
    setUpdatesEnabled(false);
    for (int r = 0; r < row_total(); r++) show_row(r);
    setUpdatesEnabled(true);
}

void item_list::set_filter(const title_filter& filter) {
    filter_ = filter;
    setUpdatesEnabled(false);
    for (int r = 0; r < row_total(); r++)
        setRowHidden(r, !title_matches(rows_[static_cast<size_t>(r)]->title, filter_));
    setUpdatesEnabled(true);
    // Runs after the hiding, so the flags already reflect the new filter. With rows 1 and 2
    // selected and row 2 now hidden, row 1 alone stays selected.
    select_only(::acting_rows(selected_flags(), shown_flags()));
}

// One flag for each record. The range check matters because the table is briefly a row longer than
// rows_ inside insert_row(), and an index from that moment would write past the flags.
std::vector<bool> item_list::selected_flags() const {
    std::vector<bool> flags(rows_.size(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() >= 0 && index.row() < row_total())
            flags[static_cast<size_t>(index.row())] = true;
    return flags;
}

std::vector<bool> item_list::shown_flags() const {
    std::vector<bool> flags(rows_.size());
    for (int r = 0; r < row_total(); r++) flags[static_cast<size_t>(r)] = !isRowHidden(r);
    return flags;
}

std::vector<int> item_list::acting_rows() const {
    // The leading :: reaches the free function; without it the name would mean this method.
    return ::acting_rows(selected_flags(), shown_flags());
}

std::vector<int> item_list::shown_row_indices() const {
    return shown_rows(shown_flags());
}

int item_list::shown_total() const {
    int shown = 0;
    for (int r = 0; r < row_total(); r++) shown += !isRowHidden(r);
    return shown;
}

// Relies on ascending rows to join neighbours: 2, 3, 4, 7 becomes the ranges 2 to 4 and 7 to 7,
// which costs far less than one range per row. An empty list clears the selection.
void item_list::select_only(const std::vector<int>& rows) {
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t last = i;  // a run of adjacent rows is one range
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) last++;
        selection.select(model()->index(rows[i], 0), model()->index(rows[last], columnCount() - 1));
        i = last + 1;
    }
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// An index out of range changes nothing and sends no signal.
void item_list::set_row_texts(int index, const char* title, const char* price) {
    item_row* row = row_at(index);
    if (!row) return;
    item_row_set_texts(row, title, price);
    show_row(index);  // the export price and the filter follow the new texts
    emit rows_changed();
}

item_row* item_list::row_at(int index) const {
    if (index < 0 || index >= row_total()) return nullptr;
    return rows_[static_cast<size_t>(index)];
}

// The front is the topmost row because acting_rows() is ascending; -1 means that nothing shown is
// selected.
int item_list::first_selected() const {
    const std::vector<int> rows = acting_rows();
    return rows.empty() ? -1 : rows.front();
}

int item_list::selected_count() const {
    return static_cast<int>(acting_rows().size());
}

// A row that does not exist has no cell and is passed over silently. No signal is sent, as a
// status is not part of the record.
void item_list::set_status(int index, const QString& text) {
    if (QTableWidgetItem* item = this->item(index, 2)) item->setText(text);
}

void item_list::ensure_visible(int index) {
    if (QTableWidgetItem* item = this->item(index, 0)) scrollToItem(item);
}

// selectAll() is enough while no filter is on; with one, the selection is built from the shown
// rows so that hidden ones stay out.
void item_list::select_all_rows() {
    if (!filtering()) {
        selectAll();
        return;
    }
    select_only(shown_row_indices());
}

void item_list::invert_selection() {
    select_only(shown_rows(inverted_selection(selected_flags(), shown_flags())));
}

namespace {

// Reads the record, so it has to be called before item_row_free().
removed_row removed(int index, const item_row* row) {
    return {index, row->id, row->title, row->price};
}

}  // namespace

std::vector<removed_row> item_list::delete_selected() {
    const std::vector<int> chosen = acting_rows();
    // The total includes hidden rows, so this is taken when every row is both shown and selected.
    // An empty list comes here as well and returns nothing without a signal.
    if (static_cast<int>(chosen.size()) == row_total()) return clear_rows();
    std::vector<removed_row> gone;
    // Going from the last row up keeps the remaining indices valid: with rows 1 and 3 chosen,
    // removing 3 leaves 1 in place, while removing 1 first would turn 3 into 2. The recorded
    // indices are therefore those from before the deletion, and putting the rows back in ascending
    // order restores each to its old place.
    for (auto at = chosen.rbegin(); at != chosen.rend(); ++at) {
        const int r = *at;
        removeRow(r);
        gone.push_back(removed(r, rows_[static_cast<size_t>(r)]));
        item_row_free(rows_[static_cast<size_t>(r)]);
        rows_.erase(rows_.begin() + r);
    }
    if (!gone.empty()) emit rows_changed();
    return {gone.rbegin(), gone.rend()};
}

// Notes every record first, then empties the table, and frees the records last, so no row is left
// in the table whose record is gone.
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

// Sorts the records and leaves the table's rows where they are, then shows each record in its new
// row. The table's own sorting must stay off, as it would move the cells without moving rows_. A
// column other than 1 and 3 sorts by title.
void item_list::sort_rows(int column, bool descending) {
    std::vector<list_sort_key> keys;
    keys.reserve(rows_.size());
    for (const item_row* row : rows_)
        keys.push_back({row->title, row->price, export_price_text(rules_, row->price)});
    const list_column by = column == 1                     ? list_column::price
                           : column == EXPORT_PRICE_COLUMN ? list_column::export_price
                                                           : list_column::title;
    const std::vector<int> order = list_sort_order(keys, by, descending);
    std::vector<item_row*> sorted;
    sorted.reserve(rows_.size());
    // Each entry of order is the old index of the row that comes next: 2, 0, 1 puts the former row
    // 2 first. The pointers just change places, so nothing is copied or freed.
    for (int from : order) sorted.push_back(rows_[static_cast<size_t>(from)]);
    rows_ = std::move(sorted);
    // The selection belongs to positions, not items, so after the move it would mark other items
    // than the user chose.
    clearSelection();
    setUpdatesEnabled(false);
    // Hiding belongs to positions too; show_row() applies the filter again to the record that has
    // arrived in each row.
    for (int r = 0; r < row_total(); r++) show_row(r);
    setUpdatesEnabled(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column,
                                         descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit rows_changed();
}
