// The removals of the main window's item list that can still be undone: each removal keeps its
// rows with the places they stood in, so that undoing it puts them back there. Texts are GBK.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The removals kept; an older one is forgotten when a new one comes.
inline constexpr size_t UNDO_REMOVALS_KEPT = 10;

struct removed_row {
    int index;  // the row's place in the list before the removal
    std::string id, title, price;
};

class removal_history {
  public:
    // Keeps one removal; `rows` in ascending index order. An empty removal is not kept.
    void record(std::vector<removed_row> rows);
    bool empty() const { return removals_.empty(); }
    size_t size() const { return removals_.size(); }
    // Takes the newest removal out (empty when none).
    std::vector<removed_row> take_last();

  private:
    std::vector<std::vector<removed_row>> removals_;  // oldest first
};

// The place each row of an undone removal goes to in a list of `rows_now` rows, in the order of
// `removed` (ascending): its old place, or the end when the list has become shorter since.
std::vector<int> undo_places(const std::vector<removed_row>& removed, int rows_now);

// "已删除 N 个宝贝 (Ctrl+Z 撤销)" (UTF-8).
std::string removal_log_line(size_t rows);
