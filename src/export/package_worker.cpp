#include "export/package_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "acquire/cache.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "common/settings.h"
#include "export/desc_images.h"
#include "export/export_control.h"
#include "export/image_prefetch.h"
#include "export/package_check_log.h"
#include "export/package_images.h"
#include "export/package_items.h"
#include "export/picture_failures.h"
#include "package/package_paths.h"
#include "package/package_writer.h"
#include "picture/picture_memory.h"
#include "util/containers.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/text.h"

namespace {

// Room for the save dialog's answer; the composed paths are checked against their own limit.
constexpr int SAVE_PATH_SIZE = 4096;

// One normalising thread per core, as far as the pictures' memory budget goes.
int normalising_threads() {
    return picture_pool_start(settings().PICTURE_MEMORY_MB);
}

void log_line(export_run& run, const std::string& gbk_text) {
    run.front->status_log(gbk_text.c_str());
}

int error_box(frontend* front, const char* utf8_text) {
    return front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(),
                              box_icon::error, box_buttons::ok, gbk_from_utf8(utf8_text).c_str());
}

int make_folder(const std::string& path) {
    return is_directory(path.c_str()) || mkdir(path.c_str(), 0777) == 0;
}

// A save path the package cannot use: the box, and the generate button back. Returns 0.
int refuse_path(frontend* front, const char* utf8_text) {
    error_box(front, utf8_text);
    front->control_enable(control_id::generate_package, true);
    return 0;
}

// The description folder as the descriptions will name it; 0 (refused) when the package
// cannot carry it.
int choose_seller_folder(export_run& run) {
    const std::string folder =
        seller_tool_desc_folder(run.package_dir, settings().PACKAGE_WINDOWS_FOLDER);
    const std::string refusal = gbk_path_refusal(folder);
    if (!refusal.empty()) return refuse_path(run.front, refusal.c_str());
    run.seller_desc_dir = gbk_from_utf8(folder.c_str());
    if (run.seller_desc_dir.size() + IMAGE_NAME_ROOM > PACKAGE_PATH_LIMIT)
        return refuse_path(run.front, "数据包的保存路径太长，请选择一个较短的路径。");
    return 1;
}

// Start: the save dialog, the ".csv" rule and the two folders.
// Returns 1 ready, 0 cancelled or refused, -1 fatal.
int prepare_package(export_run& run) {
    frontend* front = run.front;
    char path[SAVE_PATH_SIZE] = {0}, folder[SAVE_PATH_SIZE] = {0};
    if (!front->show_save_dialog(gbk_from_utf8("淘宝数据包(CSV) 保存到...").c_str(),
                                 gbk_from_utf8("csv文件 (*.csv)").c_str(), "*.csv", path,
                                 sizeof path, folder, sizeof folder)) {
        front->control_enable(control_id::generate_package, true);
        return 0;
    }
    run.package_path = path;
    if (!ends_with_nocase(path, ".csv")) run.package_path += ".csv";
    std::string name = last_path_component(run.package_path.c_str());
    name.erase(name.rfind('.'));
    const std::string parent = folder;
    run.package_dir = parent + (!parent.empty() && parent.back() == '/' ? "" : "/") + name;
    run.desc_dir = run.package_dir + "/desc";
    // Checked before anything is made or downloaded.
    if (!choose_seller_folder(run)) return 0;
    const char* failure = !make_folder(run.package_dir) ? "创建 [csv文件同名的文件夹] 失败"
                          : !make_folder(run.desc_dir) ? "创建 [desc] 文件夹失败"
                                                       : nullptr;
    if (failure) {
        error_box(front, failure);
        front->end_process(0);
        return -1;
    }
    return 1;
}

// Stores each image of one list with its progress line. 0 when the export is stopping.
int store_list(export_run& run, const item_row* row, int list) {
    const int count = image_list(row, list)->count;
    const std::string label = gbk_from_utf8(image_list_label(list));
    for (int j = 0; j < count; j++) {
        log_line(run, gbk_printf("正在下载第:%d/%d 个宝贝 %s %d/%d", run.item, run.items,
                                 label.c_str(), j + 1, count));
        if (const char* address = image_address(row, list, j)) {
            read_ahead_top_up(run);
            (void)store_image(run, image_list_kind(list), address);
        }
        if (!run.control->go_on()) return 0;
    }
    return 1;
}

int download_item(export_run& run, const item_row* row) {
    for (int list = 0; list < IMAGE_LISTS; list++)
        if (!store_list(run, row, list)) return 0;
    return 1;
}

const char* stored_name(const export_run& run, const char* address) {
    const char* name = static_cast<const char*>(hash_map_get(run.image_names, address));
    return name ? name : "";
}

// "name:1:k:|;" per stored main image, then "name:2:0:pid:vid|;" per stored SKU image.
std::string picture_list(const export_run& run, const item_row* row) {
    std::string list;
    int k = 0;
    for (int j = 0; j < row->main_images->count; j++) {
        const char* name =
            stored_name(run, static_cast<const char*>(ptr_array_get(row->main_images, j)));
        if (*name) list += std::string(name) + ":1:" + std::to_string(k++) + ":|;";
    }
    for (int j = 0; j < row->sku_images->count; j++) {
        const char* entry = static_cast<const char*>(ptr_array_get(row->sku_images, j));
        const char* bar = strchr(entry, '|');
        if (!bar) continue;
        const char* name = stored_name(run, bar + 1);
        if (*name) list += std::string(name) + ":2:0:" + std::string(entry, bar) + "|;";
    }
    return list;
}

// Rewrites and stores the item's texts and marks it done. 0 when its picture list is refused or
// the export stops.
int finish_item(export_run& run, item_row* row, int r) {
    const std::string picture = picture_list(run, row);
    if (picture.size() > PICTURE_LIST_LIMIT) {
        log_line(run, gbk_printf("第 %d/%d 个宝贝 的图片列表超出长度限制，未加入数据包。", run.item,
                                 run.items));
        run.front->list_set_status(r, gbk_from_utf8("未完成").c_str());
        return 0;
    }
    std::string description, wireless;
    if (cache_read_descriptions(row->id, &description, &wireless) != 1) {
        description.clear();
        wireless.clear();
    }
    std::string description2 = rewrite_description(description.c_str(), row->desc_images,
                                                   run.desc_image_paths, run.control);
    const std::string wireless2 = rewrite_wireless_description(
        wireless.c_str(), row->wireless_images, run.desc_image_paths, run.control);
    if (run.front->get_check(control_id::option_remove_links))
        description2 = remove_links(description2.c_str());
    // A stop during a long rewrite leaves the item unfinished, as during its downloads.
    if (run.control->state() == export_state::stopping) return 0;
    (void)cache_store_rewritten(picture.c_str(), description2.c_str(), wireless2.c_str(), row->id);
    log_line(run, gbk_printf("第 %d/%d 个宝贝 下载完成！", run.item, run.items));
    run.front->list_set_status(r, gbk_from_utf8("完成").c_str());
    row->package_state = item_export_state::done;
    run.front->progress_set_pos(run.item);
    item_finished(run, row);
    return 1;
}

// One list row. Returns 1 when handled (done, refused or stopped), -1 on a fatal end.
int package_item(export_run& run, int r) {
    item_row* row = run.front->list_row_at(r);
    if (!row) return 1;
    row->package_state = item_export_state::downloading;
    run.front->list_ensure_visible(r);
    run.front->list_set_status(r, gbk_from_utf8("下载中").c_str());
    if (reach_item(run, r, row) < 0) return -1;
    if (!download_item(run, row)) return 1;
    if (!run.control->go_on()) return 1;
    finish_item(run, row, r);
    return 1;
}

// Writes the package and asks whether to show it. 1 written, -1 fatal.
int write_package(export_run& run, int completed, int* items_written) {
    frontend* front = run.front;
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    front->control_enable(control_id::close_command, false);
    log_line(run, gbk_from_utf8("正在生成淘宝数据包(CSV)..."));
    if (write_data_package(run.package_path.c_str(), items_written, &run.rules) < 0) return -1;
    // Checked as the seller tool's import would judge it; the package stays as written.
    (void)log_package_problems(front, run.package_path);
    log_line(run, gbk_printf("淘宝数据包已生成，存放在 %s",
                             gbk_from_utf8(run.package_path.c_str()).c_str()));
    log_line(run, gbk_from_utf8("提示:不要移动或重命名数据包以及与数据包同名的文件夹，"
                                "不然宝贝主图和宝贝描述图不能正常显示。"));
    front->control_enable(control_id::pause, true);
    front->control_enable(control_id::stop, true);
    const std::string text = gbk_from_utf8(completed ? "淘宝数据包(CSV)已生成。\n\n"
                                                     : "任务已中止，淘宝数据包(CSV)已生成。\n\n") +
                             missing_main_sentence(run) +
                             gbk_from_utf8("是否要打开数据包文件所在的文件夹？");
    // A stop question opened while the package was written (its button is greyed only once the
    // window gets to it) is answered first: the box must not stack on it.
    run.control->wait();
    if (front->message_box(box_owner::main_window,
                           gbk_from_utf8(completed ? "完成" : "提示").c_str(),
                           box_icon::information, box_buttons::yes_no, text.c_str()) == ANSWER_YES)
        front->show_in_file_manager(run.package_path.c_str());
    return 1;
}

void clean_up(export_run& run) {
    frontend* front = run.front;
    const int rows = front->list_row_count();
    for (int r = 0; r < rows; r++) {
        front->list_set_status(r, "");
        if (item_row* row = front->list_row_at(r)) {
            row->package_state = item_export_state::idle;
            free_image_lists(row);
        }
    }
    export_tables_free(run);
    front->control_enable(control_id::close_command, true);
    front->control_show(control_id::pause, false);
    front->control_show(control_id::stop, false);
    front->control_show(control_id::generate_package, true);
    front->control_enable(control_id::pause, true);
    front->control_enable(control_id::stop, true);
    front->progress_set_pos(0);
    run.control->end();
    front->update_main_controls();
}

// Writes the package when the run completed or the user chose to keep the finished items,
// then returns the window to idle. `fatal`: the process was ended, write nothing more.
int end_of_run(export_run& run, bool fatal, int* items_written, int* items_without_main) {
    int result = 0;
    if (!fatal) {
        run.control->wait();
        const bool completed = run.control->state() == export_state::running;
        if (completed || run.control->write_on_stop()) {
            result = write_package(run, completed, items_written);
            if (result == 1 && items_without_main) *items_without_main = run.failures.without_main;
        } else {
            log_line(run, gbk_from_utf8("任务已中止！"));
            run.front->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(),
                                   box_icon::warning, box_buttons::ok,
                                   gbk_from_utf8("任务已中止！").c_str());
        }
    }
    clean_up(run);
    if (result < 0 || fatal) return -1;
    if (run.control->exit_after_stop()) {
        run.front->end_process(0);
        return result;
    }
    run.front->control_enable(control_id::generate_package, true);
    return result;
}

// The chosen rows that the list has, ascending and once each; every row when none are chosen.
std::vector<int> exported_rows(std::vector<int> chosen, int list_rows) {
    std::vector<int> rows;
    if (chosen.empty()) {
        for (int r = 0; r < list_rows; r++) rows.push_back(r);
        return rows;
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (int r : chosen)
        if (r >= 0 && r < list_rows) rows.push_back(r);
    return rows;
}

}  // namespace

int package_worker_run(export_control* control, int* items_written, int* items_without_main) {
    if (items_written) *items_written = 0;
    if (items_without_main) *items_without_main = 0;
    export_run run{};
    run.front = app_frontend();
    run.control = control;
    const int ready = prepare_package(run);
    if (ready <= 0) return ready;
    // Refused values were reported at start-up; they count as unchanged here.
    (void)export_rules_from_settings(settings(), &run.rules, nullptr);
    log_line(run, describe_export_rules(run.rules));

    frontend* front = run.front;
    front->control_show(control_id::generate_package, false);
    front->control_show(control_id::pause, true);
    front->control_show(control_id::stop, true);
    if (!control->start()) {
        // Another export runs on this control: nothing of this one was started.
        front->control_enable(control_id::generate_package, true);
        return 0;
    }
    front->update_main_controls();

    run.rows = exported_rows(control->take_chosen_rows(), front->list_row_count());
    run.items = static_cast<int>(run.rows.size());
    front->progress_set_range(0, run.items);
    front->progress_set_pos(0);
    export_tables_new(run);

    // With more than one connection, pictures are downloaded and normalised ahead of the items.
    const int connections = settings().DOWNLOAD_CONNECTIONS;
    std::unique_ptr<image_prefetch> prefetch;
    read_ahead ahead;
    if (connections > 1) {
        prefetch = std::make_unique<image_prefetch>(*control, connections, normalising_threads());
        ahead.window = connections * PREFETCH_PER_CONNECTION;
        run.prefetch = prefetch.get();
        run.ahead = &ahead;
    }

    bool fatal = false;
    for (int k = 0; k < run.items; k++) {
        if (!control->go_on()) break;
        run.item = k + 1;
        if (package_item(run, run.rows[static_cast<size_t>(k)]) < 0) {
            fatal = true;
            break;
        }
    }
    // Whatever was fetched ahead of a stop is dropped before the package is written.
    if (prefetch) prefetch->finish();
    return end_of_run(run, fatal, items_written, items_without_main);
}
