// Export benchmark: runs the package worker over N items whose main images the reference
// vendor service serves, and prints the wall time and the peak resident memory.
//   bench_export --base http://127.0.0.1:PORT --items N --images K --work DIR [--connections C]
// The images are expected at BASE/img/<item>_<k>.jpg (bench/export_bench.sh makes them).
// The floor of the pictures' work: one decode and one encode of FILE, N times, on one thread:
//   bench_export --floor FILE --count N
#include <sys/resource.h>
#include <wand/MagickWand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "common/ports.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/item_list.h"
#include "net/socket_pool.h"
#include "store/item_rows.h"
#include "store/store.h"
#include "workspace/workspace.h"

namespace {

// Counts the failed downloads and prints notices; every other report is dropped.
struct bench_ports : quiet_ports {
    int failures = 0;
    void log(const std::string& text) override {
        // "下载失败" in GBK
        if (text.compare(0, 8, "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc") == 0) failures++;
    }
    answer ask(const prompt& question) override {
        if (question.buttons == box_buttons::ok)
            fprintf(stderr, "box: %s\n", question.text.c_str());
        return quiet_ports::ask(question);
    }
};

const char* arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

// One decode and one encode (at the ladder's first quality) of `file`, `count` times; prints the
// seconds they took on this one thread.
int floor_run(const char* file, int count) {
    MagickWandGenesis();
    MagickSetResourceLimit(ThreadResource, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, file) != MagickTrue) return 1;
        const size_t reported = MagickGetImageCompressionQuality(wand);
        MagickSetImageCompression(wand, JPEGCompression);
        MagickSetImageFormat(wand, "JPEG");
        MagickSetImageCompressionQuality(wand, reported ? reported - 2 : 95);
        size_t length = 0;
        unsigned char* blob = MagickGetImageBlob(wand, &length);
        if (!blob) return 1;
        MagickRelinquishMemory(blob);
        DestroyMagickWand(wand);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("floor pictures %d decode+encode %.2f s\n", count, seconds);
    MagickWandTerminus();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* floor_file = arg(argc, argv, "--floor", nullptr))
        return floor_run(floor_file, atoi(arg(argc, argv, "--count", "1")));
    const std::string base = arg(argc, argv, "--base", "");
    const int items = atoi(arg(argc, argv, "--items", "200"));
    const int images = atoi(arg(argc, argv, "--images", "6"));
    const std::string work = arg(argc, argv, "--work", "");
    if (base.empty() || work.empty()) {
        fprintf(stderr, "usage: bench_export --base URL --items N --images K --work DIR\n");
        return 2;
    }
    app_settings values = settings_defaults();
    values.DOWNLOAD_CONNECTIONS =
        atoi(arg(argc, argv, "--connections", std::to_string(values.DOWNLOAD_CONNECTIONS).c_str()));
    settings_set(values);
    MagickWandGenesis();
    socket_pool_init();
    bench_ports to_user;
    route_log_lines(&to_user);
    workspace space(to_user.all());
    if (space.items().open(work.c_str()) != 1) return 1;
    for (int i = 1; i <= items; i++) {
        item_record record;
        record.num_id = std::to_string(100000 + i);
        record.title = "bench " + record.num_id;
        record.price = "1.00";
        for (int k = 1; k <= images; k++)
            record.picture +=
                base + "/img/" + std::to_string(i) + "_" + std::to_string(k) + ".jpg;";
        if (store_insert_item(space.items(), record) != 1) return 1;
        space.list().append(make_list_item(record.num_id.c_str(), record.title.c_str(), "1.00"));
    }
    export_settings chosen;
    // The answer is the number of settings refused: none may be.
    if (export_settings_from(settings(), &chosen, nullptr) != 0) return 1;
    export_request request{{}, chosen.options, chosen.rules, work + "/bench.csv"};

    const auto start = std::chrono::steady_clock::now();
    const export_result result = space.run_export(request);
    const int written = result.outcome == export_outcome::written ? 1 : 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    printf(
        "items %d images %d connections %d written %d failures %d wall %.2f s cpu %.2f s "
        "peak_rss %ld KB\n",
        items, items * images, settings().DOWNLOAD_CONNECTIONS, written, to_user.failures, seconds,
        cpu, usage.ru_maxrss);
    space.items().close();
    route_log_lines(nullptr);
    MagickWandTerminus();
    return written == 1 ? 0 : 1;
}
