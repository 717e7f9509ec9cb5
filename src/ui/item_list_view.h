// The main window's item list as a table: a view of the workspace's item list (model/
// item_list.h), which it observes. Changes made on any thread reach the table in order, on the
// GUI thread; a change made on the GUI thread shows before the call that made it returns.
#pragma once

#include <QTableWidget>
#include <mutex>
#include <vector>

#include "model/item_list.h"

inline constexpr int ITEM_LIST_ROW_HEIGHT = 19;
// The column of the price the export writes.
inline constexpr int EXPORT_PRICE_COLUMN = 3;

class item_list_view : public QTableWidget, private list_observer {
    Q_OBJECT
  public:
    item_list_view(item_list& model, QWidget* parent);
    ~item_list_view() override;

    item_list& items() const { return model_; }
    // The rows the table shows now (the model's, as far as the table has got).
    int row_total() const { return static_cast<int>(rows_.size()); }
    // The row shown at `index`; an empty row when out of range.
    const list_item& row_at(int index) const;
    // The selection counts only shown rows: a filter's hidden rows are never acted on.
    int first_selected() const;
    int selected_count() const;
    // The rows selected and shown, ascending: what the list commands act on.
    std::vector<int> acting_rows() const;
    // Both act on the shown rows only.
    void select_all_rows();
    void invert_selection();
    // Makes exactly `rows` (ascending) the selection.
    void select_only(const std::vector<int>& rows);
    bool filtering() const;
    bool row_shown(int index) const { return !isRowHidden(index); }
    int shown_total() const;
    // The shown rows, ascending.
    std::vector<int> shown_row_indices() const;
    // The sort mark on the head follows the model's order: shown on the column it was sorted by
    // while that order holds, gone once rows come or change.
    void show_sort_mark();

    // Brings the table up to the model's changes now (GUI thread).
    void catch_up();

  signals:
    // A row was added, removed, put back or given new texts (not a status change).
    void rows_changed();

  private:
    void list_changed(const list_change& change) override;
    void list_settled() override;
    void apply(const list_change& change);
    void insert_rows(int first, const std::vector<list_item>& rows);
    void show_row(int index);
    std::vector<bool> selected_flags() const;
    std::vector<bool> shown_flags() const;

    item_list& model_;
    std::vector<list_item> rows_;  // parallel to the table's rows
    std::mutex pending_lock_;
    std::vector<list_change> pending_;  // changes not shown yet, in order
    bool catch_up_posted_ = false;      // guarded by pending_lock_
};
