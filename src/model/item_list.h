// The item list: the items the seller has gathered, in the order they are shown and exported.
// It is the workspace's (workspace/workspace.h); the window's table and the command line only
// observe it. Every operation takes the list's lock, so loads, imports and exports on their own
// threads read and change it directly, and a change is whole when the next one begins.
//
// Observers hear every change, in order: list_changed is called under the lock with the change
// itself (an observer only records it and never calls the list back), list_settled after the
// lock is released on the same thread (where a view may bring itself up to date).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/export_rules.h"
#include "model/list_filter.h"
#include "model/list_order.h"
#include "model/removal_history.h"

// Bytes of the texts a row keeps, cut on a character boundary.
inline constexpr size_t LIST_ID_BYTES = 15;
inline constexpr size_t LIST_TITLE_BYTES = 60;
inline constexpr size_t LIST_PRICE_BYTES = 18;

// One row. Texts GBK.
struct list_item {
    std::string id;      // the item id, also the store's key num_id
    std::string title;   // as listed
    std::string price;   // as listed
    std::string status;  // the "状态" column: "", "数据包", "下载中", "完成", "未完成"
    std::string export_price;  // the price the export writes under the rules; "" when none
    bool shown = true;         // the title filter lets it be seen
};

// A row of these texts, each cut at its limit.
list_item make_list_item(std::string_view id, std::string_view title, std::string_view price);

// One change of the list.
struct list_change {
    enum class kind {
        inserted,  // `rows` now stand from `first` on
        removed,   // the rows at `places` (ascending, as they stood before) are gone
        changed,   // the row at `first` is now rows[0]
        reset,     // `rows` is the whole list (sorted, filtered, rules changed)
    };
    kind what = kind::inserted;
    int first = 0;
    std::vector<int> places;
    std::vector<list_item> rows;
    bool bring_into_view = false;  // changed: the row is the one in hand, to be shown
    // Whether ids, titles, prices or their order changed (not only statuses, the filter or the
    // export prices): what the kept list holds.
    bool kept = true;
};

struct list_observer {
    virtual ~list_observer() = default;
    // Under the list's lock, on the changing thread: record the change, call nothing of the list.
    virtual void list_changed(const list_change& change) = 0;
    // After the lock is released, on the same thread, once per operation that changed something.
    virtual void list_settled() {}
};

// The column the list was last sorted by, and whether its order still holds.
struct list_sort_state {
    bool sorted = false;  // false: no sort, or rows came or changed since
    list_column column = list_column::title;
    bool descending = false;
};

class item_list {
  public:
    item_list() = default;
    item_list(const item_list&) = delete;
    item_list& operator=(const item_list&) = delete;

    // Reading. Copies: the list may change once the call returns.
    int size() const;
    // The row at `place`; an empty row when out of range.
    list_item at(int place) const;
    std::vector<list_item> rows() const;
    bool contains(const std::string& id) const;
    // The place of `id`, -1 when not listed.
    int place_of(const std::string& id) const;
    // The shown rows' places, ascending; their number.
    std::vector<int> shown_places() const;
    int shown_count() const;
    bool filtering() const;
    list_sort_state sort_state() const;
    bool can_undo() const;

    // Adding: at the end, or one row at `place` (0 .. size()).
    void append(list_item row);
    void append(std::vector<list_item> rows);
    void insert_at(int place, list_item row);
    // Removing: the rows at `places` (any order; out-of-range and repeated ones ignored), kept
    // for undoing; returns how many went.
    size_t remove(const std::vector<int>& places);
    size_t clear();
    // Puts the rows of the last removal back where they stood (at the end when the list has
    // become shorter); returns their places now, ascending. Empty when nothing was kept.
    std::vector<int> undo_removal();

    // The row of `id` gets new texts (cut at their limits).
    void set_texts(const std::string& id, std::string_view title, std::string_view price);
    // The row at `place` gets a status, when it still holds `id` (else the row of `id`, found);
    // with `bring_into_view`, a view scrolls to it.
    void set_status(int place, const std::string& id, const std::string& status,
                    bool bring_into_view = false);
    // Every row's status cleared.
    void clear_statuses();

    // The rows put in the order of `column`, reversed when `descending`.
    void sort(list_column column, bool descending);
    // The rules the export price column follows.
    void set_rules(const export_rules& rules);
    export_rules rules() const;
    // Shows only the rows whose title matches.
    void set_filter(const title_filter& filter);

    // An observer is called until remove_observer returns; it must outlive that. Returns the
    // rows as they stand when it starts to hear of changes.
    std::vector<list_item> add_observer(list_observer* observer);
    void remove_observer(list_observer* observer);

  private:
    // Fills the derived fields of `row` from the rules and the filter.
    void derive(list_item& row) const;
    void index(const list_item& row, int delta);
    int find(const std::string& id) const;
    void notify(const list_change& change);
    // Under the lock: the whole list changed; `kept` as list_change::kept.
    void notify_reset(bool kept);
    void settle();
    std::vector<list_item> insert_rows(int place, std::vector<list_item> rows);

    mutable std::mutex lock_;
    // Held while observers settle, so that one removed is never called after remove_observer.
    std::recursive_mutex settle_lock_;
    std::vector<list_item> rows_;
    std::unordered_map<std::string, int> listed_;  // id → rows holding it
    export_rules rules_;
    title_filter filter_;
    list_sort_state sort_;
    removal_history removals_;
    std::vector<list_observer*> observers_;
};
