#include "model/item_list.h"

#include <algorithm>

#include "util/gbk.h"

namespace {

std::string cut(std::string_view text, size_t limit) {
    const std::string whole(text);
    return whole.substr(0, gbk_prefix_length(whole.c_str(), limit));
}

}  // namespace

list_item make_list_item(std::string_view id, std::string_view title, std::string_view price) {
    list_item row;
    row.id = cut(id, LIST_ID_BYTES);
    row.title = cut(title, LIST_TITLE_BYTES);
    row.price = cut(price, LIST_PRICE_BYTES);
    return row;
}

int item_list::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(rows_.size());
}

list_item item_list::at(int place) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (place < 0 || place >= static_cast<int>(rows_.size())) return {};
    return rows_[static_cast<size_t>(place)];
}

std::vector<list_item> item_list::rows() const {
    std::lock_guard<std::mutex> hold(lock_);
    return rows_;
}

bool item_list::contains(const std::string& id) const {
    std::lock_guard<std::mutex> hold(lock_);
    return listed_.count(id) > 0;
}

int item_list::place_of(const std::string& id) const {
    std::lock_guard<std::mutex> hold(lock_);
    return find(id);
}

std::vector<int> item_list::shown_places() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int> places;
    for (size_t r = 0; r < rows_.size(); r++)
        if (rows_[r].shown) places.push_back(static_cast<int>(r));
    return places;
}

int item_list::shown_count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const list_item& r) { return r.shown; }));
}

bool item_list::filtering() const {
    std::lock_guard<std::mutex> hold(lock_);
    return filter_active(filter_);
}

list_sort_state item_list::sort_state() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sort_;
}

bool item_list::can_undo() const {
    std::lock_guard<std::mutex> hold(lock_);
    return !removals_.empty();
}

export_rules item_list::rules() const {
    std::lock_guard<std::mutex> hold(lock_);
    return rules_;
}

void item_list::append(list_item row) {
    std::vector<list_item> rows;
    rows.push_back(std::move(row));
    append(std::move(rows));
}

void item_list::append(std::vector<list_item> rows) {
    if (rows.empty()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        (void)insert_rows(static_cast<int>(rows_.size()), std::move(rows));
    }
    settle();
}

void item_list::insert_at(int place, list_item row) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        place = std::clamp(place, 0, static_cast<int>(rows_.size()));
        std::vector<list_item> rows;
        rows.push_back(std::move(row));
        (void)insert_rows(place, std::move(rows));
    }
    settle();
}

// Under the lock: the rows go in at `place` and the observers hear of them. A row that comes
// spoils the order a sort made.
std::vector<list_item> item_list::insert_rows(int place, std::vector<list_item> rows) {
    for (list_item& row : rows) {
        derive(row);
        index(row, 1);
    }
    rows_.insert(rows_.begin() + place, rows.begin(), rows.end());
    sort_.sorted = false;
    list_change change;
    change.what = list_change::kind::inserted;
    change.first = place;
    change.rows = rows;
    notify(change);
    return rows;
}

size_t item_list::remove(const std::vector<int>& places) {
    size_t removed = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<int> chosen;
        for (int place : places)
            if (place >= 0 && place < static_cast<int>(rows_.size())) chosen.push_back(place);
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        if (chosen.empty()) return 0;
        std::vector<removed_row> gone;
        for (int place : chosen) {
            const list_item& row = rows_[static_cast<size_t>(place)];
            gone.push_back({place, row.id, row.title, row.price});
            index(row, -1);
        }
        for (auto at = chosen.rbegin(); at != chosen.rend(); ++at) rows_.erase(rows_.begin() + *at);
        removed = gone.size();
        removals_.record(std::move(gone));
        list_change change;
        change.what = list_change::kind::removed;
        change.places = chosen;
        notify(change);
    }
    settle();
    return removed;
}

size_t item_list::clear() {
    std::vector<int> every;
    for (int r = 0, n = size(); r < n; r++) every.push_back(r);
    return remove(every);
}

std::vector<int> item_list::undo_removal() {
    std::vector<int> places;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const std::vector<removed_row> rows = removals_.take_last();
        if (rows.empty()) return {};
        places = undo_places(rows, static_cast<int>(rows_.size()));
        for (size_t i = 0; i < rows.size(); i++) {
            std::vector<list_item> one;
            one.push_back(make_list_item(rows[i].id, rows[i].title, rows[i].price));
            (void)insert_rows(places[i], std::move(one));
        }
    }
    settle();
    return places;
}

void item_list::set_texts(const std::string& id, std::string_view title, std::string_view price) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        const int place = find(id);
        if (place < 0) return;
        list_item& row = rows_[static_cast<size_t>(place)];
        const list_item fresh = make_list_item(row.id, title, price);
        row.title = fresh.title;
        row.price = fresh.price;
        derive(row);
        sort_.sorted = false;
        list_change change;
        change.what = list_change::kind::changed;
        change.first = place;
        change.rows = {row};
        notify(change);
    }
    settle();
}

void item_list::set_status(int place, const std::string& id, const std::string& status,
                           bool bring_into_view) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (place < 0 || place >= static_cast<int>(rows_.size()) ||
            rows_[static_cast<size_t>(place)].id != id)
            place = find(id);
        if (place < 0) return;
        list_item& row = rows_[static_cast<size_t>(place)];
        if (row.status == status && !bring_into_view) return;
        row.status = status;
        list_change change;
        change.what = list_change::kind::changed;
        change.first = place;
        change.rows = {row};
        change.bring_into_view = bring_into_view;
        change.kept = false;
        notify(change);
    }
    settle();
}

void item_list::clear_statuses() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        bool any = false;
        for (list_item& row : rows_) {
            any = any || !row.status.empty();
            row.status.clear();
        }
        if (!any) return;
        notify_reset(false);
    }
    settle();
}

void item_list::sort(list_column column, bool descending) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<list_sort_key> keys;
        keys.reserve(rows_.size());
        for (const list_item& row : rows_) keys.push_back({row.title, row.price, row.export_price});
        const std::vector<int> order = list_sort_order(keys, column, descending);
        std::vector<list_item> sorted;
        sorted.reserve(rows_.size());
        for (int from : order) sorted.push_back(std::move(rows_[static_cast<size_t>(from)]));
        rows_ = std::move(sorted);
        sort_ = {true, column, descending};
        notify_reset(true);
    }
    settle();
}

void item_list::set_rules(const export_rules& rules) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        rules_ = rules;
        for (list_item& row : rows_) derive(row);
        // The export prices it sorted by may be others now.
        if (sort_.column == list_column::export_price) sort_.sorted = false;
        notify_reset(false);
    }
    settle();
}

void item_list::set_filter(const title_filter& filter) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        filter_ = filter;
        for (list_item& row : rows_) derive(row);
        notify_reset(false);
    }
    settle();
}

std::vector<list_item> item_list::add_observer(list_observer* observer) {
    std::lock_guard<std::mutex> hold(lock_);
    observers_.push_back(observer);
    return rows_;
}

void item_list::remove_observer(list_observer* observer) {
    std::lock_guard<std::recursive_mutex> settling(settle_lock_);
    std::lock_guard<std::mutex> hold(lock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void item_list::derive(list_item& row) const {
    row.export_price = export_price_text(rules_, row.price.c_str());
    row.shown = title_matches(row.title, filter_);
}

void item_list::index(const list_item& row, int delta) {
    int& count = listed_[row.id];
    count += delta;
    if (count <= 0) listed_.erase(row.id);
}

int item_list::find(const std::string& id) const {
    if (listed_.count(id) == 0) return -1;
    for (size_t r = 0; r < rows_.size(); r++)
        if (rows_[r].id == id) return static_cast<int>(r);
    return -1;
}

void item_list::notify(const list_change& change) {
    for (list_observer* observer : observers_) observer->list_changed(change);
}

void item_list::notify_reset(bool kept) {
    list_change change;
    change.what = list_change::kind::reset;
    change.rows = rows_;
    change.kept = kept;
    notify(change);
}

void item_list::settle() {
    std::lock_guard<std::recursive_mutex> settling(settle_lock_);
    std::vector<list_observer*> observers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        observers = observers_;
    }
    for (list_observer* observer : observers) observer->list_settled();
}
