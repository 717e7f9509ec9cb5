// Where the item loader gets an item's record: the vendor's item-data service, the item's own
// page (in the program's browser), or records read beforehand (saved pages). The loader asks a
// source for one item at a time and does everything else itself (the pace, a stop, the cache's
// reuse, storing, listing, the log and the questions), so every source loads the same way.
// No Qt: the browser's sources live in the front ends and only collect bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

// What a source answers for one item.
struct source_reply {
    // 1: `body` holds the record; 0: the item cannot be had (logged, then asked about as a failed
    // fetch is); -1: the source cannot go on (logged, the item counts as failed, the load stops).
    int result = 0;
    std::string body;                // the record as the vendor sends it: UTF-8 JSON
    std::vector<std::string> notes;  // GBK lines for the log before the record is read
    std::vector<std::string> error;  // GBK lines after "错误:" when result is not 1
};

class item_source {
  public:
    virtual ~item_source() = default;
    // The record of item `id` (digits) while `row_count` rows are listed; on the loading thread.
    virtual source_reply fetch(const std::string& id, int row_count) = 0;
    // The pause in ms after each item of a batch of `n` ids that asked the source (0: none).
    virtual int pace_ms(int n) const = 0;
    // Whether a cached row younger than the cache's reuse time is listed instead of asking.
    virtual bool reuses_cache() const { return true; }
    // Whether its records come at once (read beforehand), so that the loader stores them
    // LOAD_STORE_BATCH to a transaction; otherwise each is stored as it comes.
    virtual bool comes_at_once() const { return false; }
};

// The vendor's item-data service: ITEM_DATA_URL_TEMPLATE filled and fetched with http_get, paced
// by batch size (item_loader_pace).
class vendor_source : public item_source {
  public:
    source_reply fetch(const std::string& id, int row_count) override;
    int pace_ms(int n) const override;
};

// Records read beforehand (from saved pages), by item id: no pace, and the record is the newer
// word, so a cached row never stands in for it (an edited one is asked about as always).
class record_source : public item_source {
  public:
    // Keeps `record` (UTF-8 JSON) for `id`, with its log lines (GBK); a later one replaces it.
    void add(const std::string& id, std::string record, std::vector<std::string> notes);
    // The ids added, in the order first added.
    const std::vector<std::string>& ids() const { return order_; }

    source_reply fetch(const std::string& id, int row_count) override;
    int pace_ms(int) const override { return 0; }
    bool reuses_cache() const override { return false; }
    bool comes_at_once() const override { return true; }

  private:
    struct kept {
        std::string record;
        std::vector<std::string> notes;
    };
    std::map<std::string, kept> records_;
    std::vector<std::string> order_;
};

// Answers every item with -1 and `why` (GBK): a source chosen that this program cannot offer.
class unavailable_source : public item_source {
  public:
    explicit unavailable_source(std::string why) : why_(std::move(why)) {}
    source_reply fetch(const std::string&, int) override;
    int pace_ms(int) const override { return 0; }

  private:
    std::string why_;
};
