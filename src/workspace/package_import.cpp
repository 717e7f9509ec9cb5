#include "workspace/package_import.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "acquire/item_record.h"
#include "model/item_list.h"
#include "model/line_check.h"
#include "package/export_head.h"
#include "package/package_checks.h"
#include "package/package_columns.h"
#include "package/package_item_paths.h"
#include "package/package_reader.h"
#include "store/item_edits.h"
#include "store/package_sources.h"
#include "store/store.h"
#include "util/clock.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Digits of the longest id the list holds.
constexpr size_t LISTED_ID_DIGITS = LIST_ID_BYTES;
// Items stored in one transaction: one write to the disk per batch rather than per item.
constexpr size_t PACKAGE_IMPORT_BATCH = 256;
// Bytes of item text a batch holds at most, so that long lines do not pile up in memory.
constexpr size_t PACKAGE_IMPORT_BATCH_BYTES = 16u << 20;
// Hex digits of a made-up id after its "P".
constexpr size_t MADE_UP_ID_DIGITS = LISTED_ID_DIGITS - 1;

void log_utf8(log_port* log, const std::string& text) {
    log->log(gbk_from_utf8(text.c_str()));
}

// A whole number of the line, 0 when it is none (the cache keeps numbers; the export writes
// the package's own text back).
long long number_of(std::string_view text) {
    if (!all_digits(text) || text.size() > 18) return 0;
    return strtoll(std::string(text).c_str(), nullptr, 10);
}

item_record record_of(const package_item& item, const std::string& id) {
    item_record r;
    auto text = [&](const char* key) { return std::string(item.get(key)); };
    r.title = text("title");
    r.cid = number_of(item.get("cid"));
    r.stuff_status = number_of(item.get("stuff_status"));
    r.location_state = text("location_state");
    r.location_city = text("location_city");
    r.item_type = text("item_type");
    r.price = text("price");
    r.auction_increment = text("auction_increment");
    r.num = number_of(item.get("num"));
    r.valid_thru = number_of(item.get("valid_thru"));
    r.has_invoice = number_of(item.get("has_invoice"));
    r.has_warranty = number_of(item.get("has_warranty"));
    r.approve_status = number_of(item.get("approve_status"));
    r.has_showcase = number_of(item.get("has_showcase"));
    r.description = text("description");
    r.cateProps = text("cateProps");
    r.picture = text("picture");
    r.skuProps = text("skuProps");
    r.inputPids = text("inputPids");
    r.inputValues = text("inputValues");
    r.propAlias = text("propAlias");
    r.auto_fill = text("auto_fill");
    r.num_id = id;
    r.is_xinpin = text("is_xinpin");
    r.foodparame = text("foodparame");
    r.features = text("features");
    r.item_size = text("item_size");
    r.item_weight = text("item_weight");
    r.wireless_desc = text("wireless_desc");
    r.subtitle = text("subtitle");
    r.atTime = static_cast<long long>(clock_now());
    return r;
}

// What the list holds, read once per package and kept up to date as items are added: ids, and
// "title\tprice" of every row.
struct listed_items {
    std::unordered_set<std::string> ids, titles_and_prices;

    static std::string title_and_price(const list_item& row) {
        return row.title + '\t' + row.price;
    }
    void read(const item_list& list) {
        for (const list_item& row : list.rows()) add(row);
    }
    void add(const list_item& row) {
        ids.insert(row.id);
        titles_and_prices.insert(title_and_price(row));
    }
    // The same id, or, for an item without a num_id, the same title and price.
    bool has(const list_item& row, bool has_num_id) const {
        return ids.count(row.id) > 0 ||
               (!has_num_id && titles_and_prices.count(title_and_price(row)) > 0);
    }
};

// An item checked and waiting to be stored with the others of its batch.
struct pending_item {
    item_record record;
    package_source source;
    list_item row;
    long line;
    std::string title;
};

struct import_run {
    const import_job& job;
    log_port* log;
    std::string name;  // the package's file name, for the log (UTF-8)
    std::string path;
    std::string folder;
    std::vector<std::string> keys;
    std::vector<std::string> captions;  // of the columns no head of ours knows, "" elsewhere
    package_import_result result;
    listed_items listed;
    std::unordered_set<std::string> edited;  // ids whose cache row is edited
    std::vector<pending_item> pending;
    size_t pending_bytes = 0;  // of the fields of the pending items
};

void refuse_line(import_run& run, long line, const std::string& title, const std::string& why) {
    run.result.refused++;
    log_utf8(run.log, "数据包 " + run.name + " 第 " + std::to_string(line) + " 行 (" +
                          utf8_from_gbk(log_excerpt(title).c_str()) + ") 未加入: " + why);
}

void refuse_item(import_run& run, const package_item& item, const std::string& why) {
    refuse_line(run, item.line, std::string(item.get("title")), why);
}

// Stores the waiting items in one transaction and lists them.
void store_pending(import_run& run) {
    if (run.pending.empty()) return;
    std::vector<const item_record*> records;
    std::vector<const package_source*> rows;
    for (const pending_item& p : run.pending) {
        records.push_back(&p.record);
        rows.push_back(&p.source);
    }
    const bool stored = store_insert_package_items(*run.job.items, records, rows) == 1;
    std::vector<list_item> listed;
    for (pending_item& p : run.pending) {
        if (!stored) {
            refuse_line(run, p.line, p.title, "无法写入缓存");
            continue;
        }
        p.row.status = gbk_from_utf8("数据包");
        listed.push_back(std::move(p.row));
        run.result.added++;
    }
    run.job.list->append(std::move(listed));
    run.pending.clear();
    run.pending_bytes = 0;
}

// An item edited in the cache is replaced by the package's only when the user says so (Yes).
bool replaces_edit(import_run& run, const std::string& id, const std::string& title) {
    // Read once at the start: an item edited since is in the list, and so refused before this.
    if (!run.edited.count(id)) return true;
    const std::string text =
        gbk_from_utf8(("数据包 " + run.name + " 中的宝贝 " + id + " (").c_str()) +
        log_excerpt(title) +
        gbk_from_utf8(
            ") 已编辑过，加入数据包中的宝贝会覆盖所做的修改。\n\n是否替换？\n\n"
            "[是] 用数据包中的宝贝替换，[否] 保留修改。");
    prompt question;
    question.title = gbk_from_utf8("询问");
    question.icon = box_icon::question;
    question.buttons = box_buttons::yes_no;
    question.text = text;
    question.preferred = answer::no;  // Enter never throws an edit away
    return run.job.prompt->ask(question) == answer::yes;
}

// A line the reader passed over as unreadable is an item not added.
bool skipped_line(const package_problem& problem, long) {
    return problem.unread;
}

void add_item(import_run& run, const package_item& item) {
    for (const package_problem& problem : item.problems) {
        log_utf8(run.log, "数据包 " + run.name + " " + format_package_problem(problem));
        if (skipped_line(problem, item.line)) run.result.refused++;
    }
    const std::string unsafe = unsafe_package_paths(item, run.folder);
    if (!unsafe.empty()) return refuse_item(run, item, unsafe);
    // A value the export would refuse is refused here, named, rather than stored as 0.
    line_refusal bad;
    if (!check_line_values(
            std::string(item.get("cid")).c_str(), std::string(item.get("price")).c_str(),
            std::string(item.get("num")).c_str(), std::string(item.get("skuProps")).c_str(), &bad))
        return refuse_item(run, item,
                           "宝贝数据中的 " + bad.field + " " + bad.reason + ": " +
                               utf8_from_gbk(log_excerpt(bad.value).c_str()));
    const std::string_view num_id = item.get("num_id");
    const bool has_num_id = all_digits(num_id) && num_id.size() <= LISTED_ID_DIGITS &&
                            num_id.find_first_not_of('0') != std::string_view::npos;
    const std::string id = package_item_id(std::string(num_id), std::string(item.get("title")),
                                           std::string(item.get("price")));
    list_item row = make_list_item(id, item.get("title"), item.get("price"));
    if (run.listed.has(row, has_num_id)) return refuse_item(run, item, "宝贝列表中已有这个宝贝");
    if (!replaces_edit(run, id, std::string(item.get("title"))))
        return refuse_item(run, item, "这个宝贝已编辑过，保留修改");
    run.listed.add(row);
    run.pending.push_back(
        {record_of(item, id),
         package_source{run.folder, run.path, run.keys, run.captions, item.fields}, std::move(row),
         item.line, std::string(item.get("title"))});
    for (const std::string& field : item.fields) run.pending_bytes += field.size();
    if (run.pending.size() >= PACKAGE_IMPORT_BATCH ||
        run.pending_bytes >= PACKAGE_IMPORT_BATCH_BYTES)
        store_pending(run);
}

// The keys and the captions of the package's head, the captions kept only where an export may
// write the column back under them.
void read_head(import_run& run, const package_head& head) {
    run.keys = head.keys;
    run.captions.assign(head.keys.size(), std::string());
    for (size_t i = 0; i < head.keys.size() && i < head.captions.size(); i++)
        if (package_column_by_key(head.keys[i].data(), head.keys[i].size()) < 0)
            run.captions[i] = head.captions[i];
}

// Names the columns no head of ours knows that an export cannot write back: a key a head cannot
// hold, a second column of one key, those beyond EXPORT_EXTRA_COLUMNS_MAX.
void log_unwritable_columns(import_run& run) {
    std::unordered_set<std::string> taken;
    size_t named = 0, unnamed = 0;
    for (const std::string& key : run.keys) {
        if (package_column_by_key(key.data(), key.size()) >= 0) continue;
        const std::string why = unwritable_column(key, &taken);
        if (why.empty()) continue;
        if (named == EXPORT_KEYS_NAMED_MAX) {
            unnamed++;
            continue;
        }
        named++;
        log_utf8(run.log, "数据包 " + run.name + ": 列 " + shown_key(key) +
                              " 不能写入导出的表头 (" + why + "), 导出时不写入");
    }
    if (unnamed > 0)
        log_utf8(run.log, "数据包 " + run.name + ": 另有 " + std::to_string(unnamed) +
                              " 列不能写入导出的表头, 导出时不写入");
}

}  // namespace

std::string package_item_id(const std::string& num_id, const std::string& title,
                            const std::string& price) {
    if (all_digits(num_id) && num_id.size() <= LISTED_ID_DIGITS &&
        num_id.find_first_not_of('0') != std::string::npos)
        return num_id;
    const std::string key = title + '\t' + price;
    char digest[33];
    md5_hex(key.data(), key.size(), digest);
    return "P" + std::string(digest, MADE_UP_ID_DIGITS);
}

package_import_result import_package(const import_job& job) {
    const std::string& path = job.path;
    const std::atomic<bool>* cancel = job.cancel;
    import_run run{job, job.log, last_path_component(path.c_str()), path, "", {}, {}, {}, {}, {},
                   {},  0};
    package_reader reader;
    if (reader.open(path) < 0) {
        log_utf8(run.log, "数据包 " + run.name + ": 无法读取: " + reader.error());
        return run.result;
    }
    run.result.read = true;
    run.folder = reader.folder();
    read_head(run, reader.head());
    for (const package_problem& problem : reader.problems()) {
        log_utf8(run.log, "数据包 " + run.name + " " + format_package_problem(problem));
        // Lines passed over between the head and the first item.
        if (skipped_line(problem, 0)) run.result.refused++;
    }
    log_unwritable_columns(run);
    store_prepare_package_items(*job.items);
    (void)store_edited_ids(*job.items, &run.edited);
    run.listed.read(*job.list);
    package_item item;
    size_t problems_logged = reader.problems().size();
    long last_line = 0;
    for (;;) {
        if (cancel && cancel->load()) {
            log_utf8(run.log, "数据包 " + run.name + ": 已停止读取, 第 " +
                                  std::to_string(last_line) + " 行以后的宝贝未读取");
            run.result.stopped = true;
            break;
        }
        const int got = reader.next(&item);
        if (got <= 0) {
            if (got < 0) log_utf8(run.log, "数据包 " + run.name + ": " + reader.error());
            break;
        }
        add_item(run, item);
        last_line = item.line;
        if (job.lines_read) job.lines_read(item.line);
    }
    // The batch in hand is stored and listed whole, also when the reading stops.
    store_pending(run);
    // Lines skipped after the last item, and what the end of the file told.
    const std::vector<package_problem>& rest = reader.problems();
    for (size_t i = problems_logged; i < rest.size(); i++) {
        log_utf8(run.log, "数据包 " + run.name + " " + format_package_problem(rest[i]));
        if (skipped_line(rest[i], LONG_MAX)) run.result.refused++;
    }
    log_utf8(run.log, "数据包 " + run.name + ": " + std::to_string(run.result.added) +
                          " 个宝贝已加入, " + std::to_string(run.result.refused) + " 个未加入");
    return run.result;
}
