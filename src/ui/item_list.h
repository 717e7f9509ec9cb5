// The main window's item list: one row per loaded item, the item_row records owned here.
#pragma once

#include <QTableWidget>
#include <vector>

#include "model/list_filter.h"
#include "model/removal_history.h"
#include "model/export_rules.h"

struct item_row;

inline constexpr int ITEM_LIST_ROW_HEIGHT = 19;
// The column of the price the export writes.
inline constexpr int EXPORT_PRICE_COLUMN = 3;

class item_list : public QTableWidget {
    Q_OBJECT
  public:
    explicit item_list(QWidget* parent);
    ~item_list() override;

    // Takes ownership of `row`; shows its title and price with an empty status.
    void append_row(item_row* row);
    int row_total() const { return static_cast<int>(rows_.size()); }
    // Null when out of range.
    item_row* row_at(int index) const;
    // The selection counts only shown rows: a filter's hidden rows are never acted on.
    int first_selected() const;
    int selected_count() const;
    // The rows selected and shown, ascending: what the list commands act on.
    std::vector<int> acting_rows() const;
    void set_status(int index, const QString& text);
    void ensure_visible(int index);

    // Both act on the shown rows only.
    void select_all_rows();
    void invert_selection();
    // Removes the selected shown rows, last first; every row selected clears the list. Returns
    // the removed rows in ascending order, for undoing.
    std::vector<removed_row> delete_selected();
    std::vector<removed_row> clear_rows();
    // Puts the rows in the order of `column` (0 title, 1 price, 3 export price), reversed when
    // `descending`, and shows the sort mark on the column's head.
    void sort_rows(int column, bool descending);
    // Takes ownership of `row` and shows it at `index` (0 … row_total()).
    void insert_row(int index, item_row* row);
    // Gives the row at `index` a new title and price (GBK), shown at once and kept.
    void set_row_texts(int index, const char* title, const char* price);

    // Shows row `index`'s record in its cells (the export price too) and hides the row when the
    // filter does not match; for a record changed in place.
    void show_row(int index);

    // The rules the export price column follows; every row's export price is shown anew.
    void set_export_rules(const export_rules& rules);
    // Shows only the rows whose title matches; hidden rows leave the selection.
    void set_filter(const title_filter& filter);
    bool filtering() const { return filter_active(filter_); }
    bool row_shown(int index) const { return !isRowHidden(index); }
    int shown_total() const;
    // The shown rows, ascending.
    std::vector<int> shown_row_indices() const;

  signals:
    // A row was added, removed, put back or given new texts (not a status change).
    void rows_changed();

  private:
    std::vector<bool> selected_flags() const;
    std::vector<bool> shown_flags() const;
    // Makes exactly `rows` (ascending) the selection.
    void select_only(const std::vector<int>& rows);

    std::vector<item_row*> rows_;  // parallel to the table's rows, owned
    export_rules rules_;           // what the export price column follows
    title_filter filter_;
};
