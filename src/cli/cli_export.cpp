#include "cli/cli_export.h"

#include <unistd.h>
#include <wand/MagickWand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/item_row.h"
#include "common/windowless_frontend.h"
#include "export/package_worker.h"
#include "net/socket_pool.h"
#include "util/clock.h"
#include "util/digest.h"
#include "util/gbk.h"

namespace {

// The package worker's front end on the command line: the save dialog is answered by --out,
// the options by the flags, questions by "no", boxes are printed. The item list and anything
// else go to the front end that loaded the items, when there is one.
struct export_frontend : windowless_frontend {
    frontend* base;  // may be null: then the list is this object's own
    const cli_export_options& options;
    std::vector<item_row*> own_rows;
    bool error_shown = false;

    export_frontend(frontend* loaded, const cli_export_options& chosen)
        : base(loaded), options(chosen) {}
    ~export_frontend() override {
        for (item_row* row : own_rows) item_row_free(row);
    }

    void status_log(const char* text) override {
        if (base) return base->status_log(text);
        char stamp[16] = "";
        format_time_now(stamp, sizeof stamp);
        printf("%s %s\n", stamp, utf8_from_gbk(text).c_str());
        fflush(stdout);
    }
    void list_append_row(item_row* row) override {
        if (base) return base->list_append_row(row);
        own_rows.push_back(row);
    }
    int list_row_count() override {
        return base ? base->list_row_count() : static_cast<int>(own_rows.size());
    }
    item_row* list_row_at(int index) override {
        if (base) return base->list_row_at(index);
        return index >= 0 && index < list_row_count() ? own_rows[index] : nullptr;
    }
    int list_first_selected() override { return base ? base->list_first_selected() : -1; }
    void list_set_status(int index, const char* text) override {
        if (base) base->list_set_status(index, text);
    }
    int get_check(control_id id) override {
        const int i = static_cast<int>(id) - static_cast<int>(control_id::option_properties);
        return i >= 0 && i < 4 ? options.options[i] : 0;
    }
    int message_box(box_owner, const char* title, box_icon icon, box_buttons buttons,
                    const char* text) override {
        if (icon == box_icon::error) error_shown = true;
        if (buttons == box_buttons::ok) {
            fprintf(stderr, "%s: %s\n", utf8_from_gbk(title).c_str(), utf8_from_gbk(text).c_str());
        }
        // No one to ask: do not open a folder, do not stop.
        return buttons == box_buttons::ok       ? ANSWER_OK
               : buttons == box_buttons::yes_no ? ANSWER_NO
                                                : ANSWER_CANCEL;
    }
    int show_save_dialog(const char*, const char*, const char*, char* path, int path_size,
                         char* folder, int folder_size) override {
        std::string chosen = options.out_path ? options.out_path : "";
        if (chosen.empty()) return 0;
        if (chosen[0] != '/') {
            char here[4096];
            if (!getcwd(here, sizeof here)) return 0;
            chosen = std::string(here) + "/" + chosen;
        }
        const size_t slash = chosen.rfind('/');
        const std::string dir = slash == 0 ? "/" : chosen.substr(0, slash);
        if (chosen.size() >= static_cast<size_t>(path_size) ||
            dir.size() >= static_cast<size_t>(folder_size))
            return 0;
        strcpy(path, chosen.c_str());
        strcpy(folder, dir.c_str());
        return 1;
    }
    void end_process(int exit_code) override {
        // A box of the error kind was the reason: the command line says so in its status.
        const int status = exit_code != 0 ? exit_code : (error_shown ? 1 : 0);
        if (base) base->end_process(status);
        exit(status);
    }
    void notify_loader_end(box_owner owner, int stopped) override {
        if (base) base->notify_loader_end(owner, stopped);
    }
};

}  // namespace

int cli_export_package(const cli_export_options& options) {
    if (!IsMagickWandInstantiated()) MagickWandGenesis();
    socket_pool_init();
    frontend* loaded = app_frontend();
    export_frontend front(loaded, options);
    set_app_frontend(&front);
    const int written = package_worker_run();
    set_app_frontend(loaded);
    if (written != 1) {
        fprintf(stderr, "copy: the package was not written\n");
        return 1;
    }
    return 0;
}
