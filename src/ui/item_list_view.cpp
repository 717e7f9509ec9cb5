#include "ui/item_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyleOptionHeader>
#include <QThread>

#include "model/list_filter.h"
#include "ui/ui_text.h"

namespace {

// The export price column takes its room from the title: the four fill the list's width as the
// three did, with room left for the scroll bar.
constexpr int TITLE_WIDTH = 337;
constexpr int PRICE_WIDTH = 76;
constexpr int STATUS_WIDTH = 68;
constexpr int EXPORT_PRICE_WIDTH = 76;
constexpr int STATUS_COLUMN = 2;

QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setToolTip(text);
    return item;
}

// The list's headings, measured in the list's own face. Qt measures headings in bold, for
// headings it shows bold while their rows are selected; these never are, and the bold face would
// be a second large Chinese font read at start for nothing.
class list_headings : public QHeaderView {
  public:
    explicit list_headings(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);  // a click sorts, as on the table's own headings
        setHighlightSections(false);
    }

  protected:
    QSize sectionSizeFromContents(int logical) const override {
        ensurePolished();
        const QVariant hint = model()->headerData(logical, orientation(), Qt::SizeHintRole);
        if (hint.isValid()) return hint.toSize();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logical;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
        if (isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

const list_item& no_row() {
    static const list_item empty;
    return empty;
}

}  // namespace

item_list_view::item_list_view(item_list& model, QWidget* parent)
    : QTableWidget(parent), model_(model) {
    setHorizontalHeader(new list_headings(this));
    setColumnCount(4);
    setHorizontalHeaderLabels({QStringLiteral("宝贝标题"), QStringLiteral("价格"),
                               QStringLiteral("状态"), QStringLiteral("导出价格")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeaderItem(STATUS_COLUMN)->setTextAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(0, TITLE_WIDTH);
    setColumnWidth(1, PRICE_WIDTH);
    setColumnWidth(STATUS_COLUMN, STATUS_WIDTH);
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
    // The rows the model has already, then every change after them.
    list_change start;
    start.what = list_change::kind::reset;
    start.rows = model_.add_observer(this);
    {
        std::lock_guard<std::mutex> hold(pending_lock_);
        pending_.insert(pending_.begin(), start);
    }
    catch_up();
}

item_list_view::~item_list_view() {
    model_.remove_observer(this);
}

const list_item& item_list_view::row_at(int index) const {
    if (index < 0 || index >= row_total()) return no_row();
    return rows_[static_cast<size_t>(index)];
}

void item_list_view::list_changed(const list_change& change) {
    std::lock_guard<std::mutex> hold(pending_lock_);
    pending_.push_back(change);
}

void item_list_view::list_settled() {
    if (QThread::currentThread() == thread()) {
        catch_up();
        return;
    }
    std::lock_guard<std::mutex> hold(pending_lock_);
    if (catch_up_posted_) return;
    catch_up_posted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { catch_up(); }, Qt::QueuedConnection);
}

void item_list_view::catch_up() {
    std::vector<list_change> changes;
    {
        std::lock_guard<std::mutex> hold(pending_lock_);
        changes.swap(pending_);
        catch_up_posted_ = false;
    }
    bool kept = false;
    for (const list_change& change : changes) {
        apply(change);
        kept = kept || change.kept;
    }
    // A row that came or changed (a load's too) may have undone the order the arrow shows.
    if (!changes.empty()) show_sort_mark();
    if (kept) emit rows_changed();
}

void item_list_view::apply(const list_change& change) {
    switch (change.what) {
        case list_change::kind::inserted:
            insert_rows(change.first, change.rows);
            break;
        case list_change::kind::removed:
            for (auto at = change.places.rbegin(); at != change.places.rend(); ++at) {
                if (*at < 0 || *at >= row_total()) continue;
                removeRow(*at);
                rows_.erase(rows_.begin() + *at);
            }
            break;
        case list_change::kind::changed:
            if (change.first < 0 || change.first >= row_total() || change.rows.empty()) break;
            rows_[static_cast<size_t>(change.first)] = change.rows[0];
            show_row(change.first);
            if (change.bring_into_view) scrollToItem(item(change.first, 0));
            break;
        case list_change::kind::reset:
            setUpdatesEnabled(false);
            if (static_cast<int>(change.rows.size()) != row_total()) {
                setRowCount(0);
                rows_.clear();
                insert_rows(0, change.rows);
            } else {
                rows_ = change.rows;
                for (int r = 0; r < row_total(); r++) show_row(r);
            }
            setUpdatesEnabled(true);
            break;
    }
}

void item_list_view::insert_rows(int first, const std::vector<list_item>& rows) {
    first = std::clamp(first, 0, row_total());
    for (size_t i = 0; i < rows.size(); i++) {
        const int index = first + static_cast<int>(i);
        insertRow(index);
        setItem(index, 0, cell(QString(), Qt::AlignLeft));
        setItem(index, 1, cell(QString(), Qt::AlignLeft));
        setItem(index, STATUS_COLUMN, cell(QString(), Qt::AlignHCenter));
        setItem(index, EXPORT_PRICE_COLUMN, cell(QString(), Qt::AlignLeft));
        rows_.insert(rows_.begin() + index, rows[i]);
        show_row(index);
    }
}

void item_list_view::show_row(int index) {
    const list_item& row = rows_[static_cast<size_t>(index)];
    const QString texts[] = {from_gbk(row.title.c_str()), from_gbk(row.price.c_str()),
                             from_gbk(row.status.c_str()),
                             QString::fromStdString(row.export_price)};
    const int columns[] = {0, 1, STATUS_COLUMN, EXPORT_PRICE_COLUMN};
    for (int c = 0; c < 4; c++) {
        QTableWidgetItem* shown = item(index, columns[c]);
        if (shown->text() == texts[c]) continue;
        shown->setText(texts[c]);
        if (columns[c] != STATUS_COLUMN) shown->setToolTip(texts[c]);
    }
    if (isRowHidden(index) == row.shown) setRowHidden(index, !row.shown);
}

void item_list_view::show_sort_mark() {
    const list_sort_state sort = model_.sort_state();
    horizontalHeader()->setSortIndicatorShown(sort.sorted);
    if (sort.sorted)
        horizontalHeader()->setSortIndicator(
            static_cast<int>(sort.column),
            sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool item_list_view::filtering() const {
    return model_.filtering();
}

std::vector<bool> item_list_view::selected_flags() const {
    std::vector<bool> flags(rows_.size(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() >= 0 && index.row() < row_total())
            flags[static_cast<size_t>(index.row())] = true;
    return flags;
}

std::vector<bool> item_list_view::shown_flags() const {
    std::vector<bool> flags(rows_.size());
    for (int r = 0; r < row_total(); r++) flags[static_cast<size_t>(r)] = !isRowHidden(r);
    return flags;
}

std::vector<int> item_list_view::acting_rows() const {
    return ::acting_rows(selected_flags(), shown_flags());
}

std::vector<int> item_list_view::shown_row_indices() const {
    return shown_rows(shown_flags());
}

int item_list_view::shown_total() const {
    int shown = 0;
    for (int r = 0; r < row_total(); r++) shown += !isRowHidden(r);
    return shown;
}

void item_list_view::select_only(const std::vector<int>& rows) {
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

int item_list_view::first_selected() const {
    const std::vector<int> rows = acting_rows();
    return rows.empty() ? -1 : rows.front();
}

int item_list_view::selected_count() const {
    return static_cast<int>(acting_rows().size());
}

void item_list_view::select_all_rows() {
    if (!filtering()) {
        selectAll();
        return;
    }
    select_only(shown_row_indices());
}

void item_list_view::invert_selection() {
    select_only(shown_rows(inverted_selection(selected_flags(), shown_flags())));
}
