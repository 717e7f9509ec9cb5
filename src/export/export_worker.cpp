#include "export/export_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "export/desc_images.h"
#include "export/export_check_log.h"
#include "export/export_control.h"
#include "export/export_items.h"
#include "export/export_progress.h"
#include "export/export_session.h"
#include "export/picture_failures.h"
#include "export/picture_prefetch.h"
#include "export/picture_store.h"
#include "model/item_list.h"
#include "package/package_paths.h"
#include "package/package_writer.h"
#include "picture/picture_memory.h"
#include "store/item_rows.h"
#include "util/containers.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/text.h"

namespace {

void changed(export_session& run) {
    if (run.ports.runs) run.ports.runs->run_changed();
}

void error_box(export_session& run, const char* utf8_text) {
    (void)run.ports.prompt->ask(notice("错误", box_icon::error, gbk_from_utf8(utf8_text)));
}

void show_status(export_session& run, const export_item& item, const char* utf8_status,
                 bool bring_into_view = false) {
    if (run.list)
        run.list->set_status(item.entry.place, item.entry.id, gbk_from_utf8(utf8_status),
                             bring_into_view);
}

int make_folder(const std::string& path) {
    return is_directory(path.c_str()) || mkdir(path.c_str(), 0777) == 0;
}

// The description folder as the descriptions will name it; 0 (refused, the box shown) when the
// package cannot carry it.
int choose_seller_folder(export_session& run) {
    const std::string folder = seller_tool_desc_folder(run.package_dir, run.job.windows_folder);
    const std::string refusal = gbk_path_refusal(folder);
    if (!refusal.empty()) {
        error_box(run, refusal.c_str());
        return 0;
    }
    run.seller_desc_dir = gbk_from_utf8(folder.c_str());
    if (run.seller_desc_dir.size() + IMAGE_NAME_ROOM > PACKAGE_PATH_LIMIT) {
        error_box(run, "数据包的保存路径太长，请选择一个较短的路径。");
        return 0;
    }
    return 1;
}

// Start: the ".csv" rule and the two folders. 1 ready, 0 refused, -1 the folders could not be
// made (the box shown).
int prepare_package(export_session& run) {
    run.package_path = run.job.package_path;
    if (!ends_with_nocase(run.package_path.c_str(), ".csv")) run.package_path += ".csv";
    std::string name = last_path_component(run.package_path.c_str());
    name.erase(name.rfind('.'));
    const std::string& parent = run.job.folder;
    run.package_dir = parent + (!parent.empty() && parent.back() == '/' ? "" : "/") + name;
    run.desc_dir = run.package_dir + "/desc";
    // Checked before anything is made or downloaded.
    if (!choose_seller_folder(run)) return 0;
    const char* failure = !make_folder(run.package_dir) ? "创建 [csv文件同名的文件夹] 失败"
                          : !make_folder(run.desc_dir) ? "创建 [desc] 文件夹失败"
                                                       : nullptr;
    if (failure) {
        error_box(run, failure);
        return -1;
    }
    return 1;
}

// Stores each picture of one list with its progress line; `stored` counts the item's pictures
// of all lists, `total` of them. 0 when the export is stopping.
int store_list(export_session& run, const export_item& item, picture_list list, int* stored,
               int total) {
    const int count = static_cast<int>(pictures_of(item, list).size());
    const std::string label = gbk_from_utf8(picture_list_label(list));
    for (int j = 0; j < count; j++) {
        run.log(gbk_printf("正在下载第:%d/%d 个宝贝 %s %d/%d", run.item, run.count(), label.c_str(),
                           j + 1, count));
        if (const char* address = picture_address(item, list, j)) {
            read_ahead_top_up(run);
            (void)store_image(run, picture_list_kind(list), address);
        }
        run.progress->pictures(++*stored, total);
        if (!run.control->go_on()) return 0;
    }
    return 1;
}

int download_item(export_session& run, const export_item& item) {
    int total = 0, stored = 0;
    for (int order = 0; order < PICTURE_LISTS; order++)
        total += static_cast<int>(pictures_of(item, picture_list_at(order)).size());
    for (int order = 0; order < PICTURE_LISTS; order++)
        if (!store_list(run, item, picture_list_at(order), &stored, total)) return 0;
    return 1;
}

const char* stored_name(const export_session& run, const std::string& address) {
    const char* name = static_cast<const char*>(hash_map_get(run.image_names, address.c_str()));
    return name ? name : "";
}

// "name:1:k:|;" per stored main picture, then "name:2:0:pid:vid|;" per stored SKU picture.
std::string picture_list(const export_session& run, const export_item& item) {
    std::string list;
    int k = 0;
    for (const std::string& address : item.main_pictures) {
        const char* name = stored_name(run, address);
        if (*name) list += std::string(name) + ":1:" + std::to_string(k++) + ":|;";
    }
    for (const std::string& entry : item.sku_pictures) {
        const size_t bar = entry.find('|');
        if (bar == std::string::npos) continue;
        const char* name = stored_name(run, entry.substr(bar + 1));
        if (*name) list += std::string(name) + ":2:0:" + entry.substr(0, bar) + "|;";
    }
    return list;
}

// Stores the rewritten texts of the items finished since the last batch.
void store_rewritten(export_session& run) {
    if (run.rewritten_due.empty()) return;
    (void)store_write_rewritten(*run.items, run.rewritten_due);
    run.rewritten_due.clear();
}

// Rewrites the item's texts (stored with the next batch) and marks it done. 0 when its picture list
// is refused or the export stops.
int finish_item(export_session& run, export_item& item) {
    const std::string picture = picture_list(run, item);
    if (picture.size() > PICTURE_LIST_LIMIT) {
        run.log(gbk_printf("第 %d/%d 个宝贝 的图片列表超出长度限制，未加入数据包。", run.item,
                           run.count()));
        show_status(run, item, "未完成");
        return 0;
    }
    stored_item& row = item.row;
    std::string description2 = rewrite_description(row.description.c_str(), item.desc_pictures,
                                                   run.desc_image_paths, run.control);
    const std::string wireless2 = rewrite_wireless_description(
        row.wireless_desc.c_str(), item.wireless_pictures, run.desc_image_paths, run.control);
    if (run.job.options.remove_links) description2 = remove_links(description2.c_str());
    // A stop during a long rewrite leaves the item unfinished, as during its downloads.
    if (run.control->state() == export_state::stopping) return 0;
    run.rewritten_due.push_back({item.entry.id, picture, description2, wireless2});
    if (run.rewritten_due.size() >= REWRITTEN_BATCH) store_rewritten(run);
    row.picture2 = picture;
    row.description2 = std::move(description2);
    row.wireless_desc2 = wireless2;
    // The writer takes the rewritten texts; the sources are no longer needed.
    std::string().swap(row.description);
    std::string().swap(row.wireless_desc);
    run.log(gbk_printf("第 %d/%d 个宝贝 下载完成！", run.item, run.count()));
    show_status(run, item, "完成");
    item.state = item_export_state::done;
    run.progress->finished();
    item_finished(run, item);
    return 1;
}

// One item.
void export_one(export_session& run, int index) {
    export_item& item = run.entries[static_cast<size_t>(index)];
    item.state = item_export_state::downloading;
    show_status(run, item, "下载中", true);
    reach_item(run, index);
    run.progress->reach(run.item);
    if (!download_item(run, item)) return;
    if (!run.control->go_on()) return;
    (void)finish_item(run, item);
}

// Why a done item cannot be written ("" when it can): its row was gone or unreadable, or its
// package's source could not be read (written from the stored columns alone it would lose the
// columns only its package has).
std::string unwritable(const export_item& item) {
    const std::string title = log_excerpt(item.entry.title);
    if (item.row_read != 1)
        return gbk_printf("%s @ 宝贝的缓存数据读取失败，未写入数据包。", title.c_str());
    if (item.source_read < 0)
        return gbk_printf("%s @ 宝贝的数据包来源读取失败，未写入数据包。",
                          log_excerpt(item.row.title).c_str());
    return "";
}

// The price rule works on the prices a package item carries, which an earlier export may have
// ruled already: said once per package.
void log_prices_ruled_again(export_session& run, const std::vector<package_line_item>& lines) {
    if (!price_rule_active(run.job.rules)) return;
    std::vector<std::string> packages;
    for (const package_line_item& line : lines) {
        if (!line.source ||
            std::find(packages.begin(), packages.end(), line.source->package) != packages.end())
            continue;
        packages.push_back(line.source->package);
        const std::string name = last_path_component(line.source->package.c_str());
        run.log(gbk_from_utf8(("数据包 " + name + " 的价格按导出规则再次调整").c_str()));
    }
}

// Writes the package from the done items. 1 written, -1 failed (the box shown).
int write_package(export_session& run, export_result& result) {
    run.control->set_writing(true);
    changed(run);
    run.log(gbk_from_utf8("正在生成淘宝数据包(CSV)..."));
    std::vector<package_line_item> lines;
    for (const export_item& item : run.entries) {
        if (item.state != item_export_state::done) continue;
        const std::string why = unwritable(item);
        if (!why.empty()) {
            run.log(why);
            result.refused.push_back({item.entry.id, why});
            continue;
        }
        lines.push_back({&item.row, item.from_package ? &item.source : nullptr});
    }
    log_prices_ruled_again(run, lines);
    package_write_request request;
    request.path = run.package_path;
    request.options = run.job.options;
    request.rules = &run.job.rules;
    request.property_filter = run.job.property_filter;
    const package_write_result written = write_data_package(request, lines);
    for (const std::string& line : written.log) run.log(line);
    if (written.result != 1) {
        (void)run.ports.prompt->ask(notice("错误", box_icon::error, written.failure));
        return -1;
    }
    result.written = written.lines;
    // Checked as the seller tool's import would judge it; the package stays as written.
    (void)log_package_problems(run.ports.log, run.package_path);
    run.log(
        gbk_printf("淘宝数据包已生成，存放在 %s", gbk_from_utf8(run.package_path.c_str()).c_str()));
    run.log(
        gbk_from_utf8("提示:不要移动或重命名数据包以及与数据包同名的文件夹，"
                      "不然宝贝主图和宝贝描述图不能正常显示。"));
    run.control->set_writing(false);
    changed(run);
    return 1;
}

// The end box of a written package; Yes asks for its folder to be shown.
void end_box(export_session& run, bool completed, export_result& result) {
    prompt box;
    box.title = gbk_from_utf8(completed ? "完成" : "提示");
    box.icon = box_icon::information;
    box.buttons = box_buttons::yes_no;
    box.text = gbk_from_utf8(completed ? "淘宝数据包(CSV)已生成。\n\n"
                                       : "任务已中止，淘宝数据包(CSV)已生成。\n\n") +
               missing_main_sentence(run) + gbk_from_utf8("是否要打开数据包文件所在的文件夹？");
    // A stop question opened while the package was written (its button is greyed only once the
    // window gets to it) is answered first: the box must not stack on it.
    run.control->wait();
    result.show_folder = run.ports.prompt->ask(box) == answer::yes;
}

// Writes the package when the run completed or the user chose to keep the finished items,
// then returns the list and the window to idle.
export_result end_of_run(export_session& run) {
    export_result result;
    run.control->wait();
    const bool completed = run.control->state() == export_state::running;
    if (completed || run.control->write_on_stop()) {
        if (write_package(run, result) == 1) {
            result.outcome = export_outcome::written;
            result.package = run.package_path;
            result.without_main = run.failures.without_main;
            end_box(run, completed, result);
        } else {
            result.outcome = export_outcome::fatal;
            result.end_program = -1;
        }
    } else {
        run.log(gbk_from_utf8("任务已中止！"));
        (void)run.ports.prompt->ask(
            notice("提示", box_icon::warning, gbk_from_utf8("任务已中止！")));
    }
    if (run.list) run.list->clear_statuses();
    export_tables_free(run);
    run.progress->end();
    run.control->set_writing(false);
    if (run.control->exit_after_stop() && !result.end_program) result.end_program = 0;
    run.control->end();
    changed(run);
    return result;
}

}  // namespace

int export_normalisers(int picture_memory_mb) {
    return picture_pool_start(picture_memory_mb);
}

export_result export_run(const export_job& job, export_control& control, item_list* list,
                         store& items, const export_ports& ports) {
    export_session run(job, &control, ports, list, &items);
    const int ready = prepare_package(run);
    if (ready <= 0) {
        export_result result;
        if (ready < 0) {
            result.outcome = export_outcome::fatal;
            result.end_program = 0;
        }
        return result;
    }
    run.log(describe_export_rules(job.rules, job.options));
    // Another export runs on this control: nothing of this one was started.
    if (!control.start()) return {};
    changed(run);

    for (const export_entry& entry : job.entries) run.entries.emplace_back(entry);
    export_progress progress(ports.progress, run.count(), job.now_ms);
    run.progress = &progress;
    progress.start();
    export_tables_new(run);

    // With more than one connection, pictures are downloaded and normalised ahead of the items.
    std::unique_ptr<picture_prefetch> prefetch;
    read_ahead ahead;
    if (job.connections > 1) {
        prefetch = std::make_unique<picture_prefetch>(control, job.connections, job.normalisers);
        ahead.window = job.connections * PREFETCH_PER_CONNECTION;
        run.prefetch = prefetch.get();
        run.ahead = &ahead;
    }
    for (int k = 0; k < run.count(); k++) {
        if (!control.go_on()) break;
        run.item = k + 1;
        export_one(run, k);
    }
    // Whatever was fetched ahead of a stop is dropped before the package is written.
    if (prefetch) prefetch->finish();
    store_rewritten(run);
    return end_of_run(run);
}
