// The main window's item list: one row per loaded item, the item_row records owned here.
#pragma once

#include <QTableWidget>
#include <vector>

#include "app/removal_history.h"

struct item_row;

inline constexpr int ITEM_LIST_ROW_HEIGHT = 19;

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
    int first_selected() const;
    int selected_count() const;
    void set_status(int index, const QString& text);
    void ensure_visible(int index);

    void select_all_rows();
    void invert_selection();
    // Removes the selected rows, last first; every row selected clears the list. Returns the
    // removed rows in ascending order, for undoing.
    std::vector<removed_row> delete_selected();
    std::vector<removed_row> clear_rows();
    // Puts the rows in the order of `column` (0 title, 1 price), reversed when `descending`, and
    // shows the sort mark on the column's head.
    void sort_rows(int column, bool descending);
    // Takes ownership of `row` and shows it at `index` (0 … row_total()).
    void insert_row(int index, item_row* row);
    // Gives the row at `index` a new title and price (GBK), shown at once and kept.
    void set_row_texts(int index, const char* title, const char* price);

  signals:
    // A row was added, removed, put back or given new texts (not a status change).
    void rows_changed();

  private:
    std::vector<item_row*> rows_;  // parallel to the table's rows, owned
};
