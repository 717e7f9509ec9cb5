/*
 * Keeps a bounded stack of removals and works out where the rows of an undone one go back.
 */
#include "model/removal_history.h"

#include <utility>

void removal_history::record(std::vector<removed_row> rows) {
    if (rows.empty()) return;
    // Dropping the oldest entry before the push keeps the count within the limit.
    if (removals_.size() == UNDO_REMOVALS_KEPT) removals_.erase(removals_.begin());
    removals_.push_back(std::move(rows));
}

std::vector<removed_row> removal_history::take_last() {
    if (removals_.empty()) return {};
    std::vector<removed_row> last = std::move(removals_.back());
    removals_.pop_back();
    return last;
}

std::vector<int> undo_places(const std::vector<removed_row>& removed, int rows_now) {
    std::vector<int> places;
    places.reserve(removed.size());
    int rows = rows_now;
    for (const removed_row& row : removed) {
        // Inserted in ascending order, each row finds the rows before it back in place.
        const int place = row.index < 0 ? 0 : (row.index > rows ? rows : row.index);
        places.push_back(place);
        // Each placed row lengthens the list for the next: old places 2 and 5 with 3 rows now give
        // 2, then 4.
        rows++;
    }
    return places;
}

std::string removal_log_line(size_t rows) {
    return "已删除 " + std::to_string(rows) + " 个宝贝 (Ctrl+Z 撤销)";
}
