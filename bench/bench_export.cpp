// Export benchmark: runs the package worker over N items whose main images the reference
// vendor service serves, and prints the wall time and the peak resident memory.
// Usage: bench_export --base http://127.0.0.1:PORT --items N --images K --work DIR
// The images are expected at BASE/img/<item>_<k>.jpg (bench/export_bench.sh makes them).
#include <sys/resource.h>
#include <wand/MagickWand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquire/cache.h"
#include "acquire/item_record.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "common/windowless_frontend.h"
#include "export/package_worker.h"
#include "net/socket_pool.h"

namespace {

// Holds the list, answers the save dialog, counts failures; everything else is dropped.
struct bench_frontend : windowless_frontend {
    std::vector<item_row*> rows;
    std::string out;
    int failures = 0;
    ~bench_frontend() override {
        for (item_row* r : rows) item_row_free(r);
    }
    void status_log(const char* text) override {
        // "下载失败" in GBK
        if (strncmp(text, "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc", 8) == 0) failures++;
    }
    void list_append_row(item_row* row) override { rows.push_back(row); }
    int list_row_count() override { return static_cast<int>(rows.size()); }
    item_row* list_row_at(int i) override { return rows[i]; }
    int get_check(control_id) override { return 1; }
    int message_box(box_owner, const char*, box_icon, box_buttons buttons,
                    const char* text) override {
        if (buttons == box_buttons::ok) fprintf(stderr, "box: %s\n", text);
        return buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO;
    }
    int show_save_dialog(const char*, const char*, const char*, char* path, int, char* folder,
                         int) override {
        strcpy(path, (out + "/bench.csv").c_str());
        strcpy(folder, out.c_str());
        return 1;
    }
    void end_process(int code) override {
        fprintf(stderr, "end_process(%d)\n", code);
        exit(code ? code : 1);
    }
};

const char* arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = arg(argc, argv, "--base", "");
    const int items = atoi(arg(argc, argv, "--items", "200"));
    const int images = atoi(arg(argc, argv, "--images", "6"));
    const std::string work = arg(argc, argv, "--work", "");
    if (base.empty() || work.empty()) {
        fprintf(stderr, "usage: bench_export --base URL --items N --images K --work DIR\n");
        return 2;
    }
    MagickWandGenesis();
    socket_pool_init();
    if (cache_open(work.c_str()) != 1) return 1;
    bench_frontend front;
    front.out = work;
    set_app_frontend(&front);
    for (int i = 1; i <= items; i++) {
        item_record record;
        record.num_id = std::to_string(100000 + i);
        record.title = "bench " + record.num_id;
        record.price = "1.00";
        for (int k = 1; k <= images; k++)
            record.picture +=
                base + "/img/" + std::to_string(i) + "_" + std::to_string(k) + ".jpg;";
        if (cache_insert_item(record) != 1) return 1;
        front.list_append_row(item_row_new(record.num_id.c_str(), record.title.c_str(), "1.00"));
    }

    const auto start = std::chrono::steady_clock::now();
    const int written = package_worker_run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("items %d images %d written %d failures %d wall %.2f s peak_rss %ld KB\n", items,
           items * images, written, front.failures, seconds, usage.ru_maxrss);
    set_app_frontend(nullptr);
    cache_close();
    MagickWandTerminus();
    return written == 1 ? 0 : 1;
}
