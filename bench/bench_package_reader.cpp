// Reading a data package of 10,000 items (about 100 MB of UTF-16 text, made here) against
// Python's csv module reading the same file, and the reader's peak memory, whole and one item
// at a time. Each reading runs in a child process of its own, so that its peak is its own.
// Usage: bench_package_reader [items]   (default 10000)
//        bench_package_reader --read PACKAGE.csv   (reads one item at a time, for a profiler)
//        bench_package_reader --read-whole PACKAGE.csv   (reads every item into memory)
//        bench_package_reader --make DIR [ITEMS [PICTURES]]   (writes DIR/shop.csv and its
//            folder DIR/shop/ with PICTURES picture files, default 91, that the items share:
//            the package bench/package_syscalls.sh counts the system calls of)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "package/package_columns.h"
#include "package/package_reader.h"
#include "util/text.h"

namespace {

constexpr int DEFAULT_ITEMS = 10000;
// Each reading, Python's too, is timed this many times and its best time kept: the least a
// reading took is the figure least moved by whatever else the machine was doing.
constexpr int TIMINGS = 3;
// Description paragraphs per item: about 10 KB of UTF-16 per item in all.
constexpr int DESCRIPTION_PARAGRAPHS = 24;

std::string utf16(const std::string& utf8) {
    std::string out(utf8.size() * 2 + 4, '\0');
    size_t produced = 0;
    if (text_convert_terminated("UTF-8", "UTF-16LE", utf8.data(), utf8.size(), out.data(),
                                out.size(), &produced) < 0)
        produced = 0;
    out.resize(produced);
    return out;
}

// Pictures of the made package folder and its files' bytes (a JPEG's signature, then padding).
constexpr int DEFAULT_SHARED_PICTURES = 91;
constexpr size_t SHARED_PICTURE_BYTES = 4096;
// Main pictures per item.
constexpr int MAIN_PICTURES = 5;

// The name of picture k of `shared` files (main pictures the first third, description pictures
// the rest), or of item n's own picture k when `shared` is 0 (none of them in the folder).
std::string main_name(int n, int k, int shared) {
    if (shared == 0) return "m" + std::to_string(n) + "_" + std::to_string(k);
    return "m" + std::to_string((n * MAIN_PICTURES + k) % std::max(1, shared / 3));
}
std::string desc_name(int n, int k, int shared) {
    if (shared == 0)
        return std::to_string(n) + "_" + std::to_string(k) +
               "_9f8e7d6c5b4a39281706f5e4d3c2b1a0.jpg";
    const int mains = std::max(1, shared / 3), descs = std::max(1, shared - mains);
    return "d" + std::to_string((n * DESCRIPTION_PARAGRAPHS + k) % descs) + ".jpg";
}

// One item line as the writer composes it. Its description is shaped like a real listing's as
// our export writes it: a picture (by its local path) and a styled paragraph of Chinese text,
// over and over, with quoted line breaks, TABs and doubled quotes. `shared`: see main_name().
std::string item_line(int n, int shared = 0) {
    std::string description = "\"<p style=\"\"text-align:center\"\">";
    for (int i = 0; i < DESCRIPTION_PARAGRAPHS; i++) {
        description += "<img src=\"\"Z:\\home\\user\\shop\\desc\\" + desc_name(n, i, shared) +
                       "\"\" " +
                       "align=\"\"absmiddle\"\" style=\"\"max-width:750.0px\"\">\r\n"
                       "<span style=\"\"font-size:14.0px;color:#333333\"\">面料柔软亲肤，"
                       "版型修身显瘦，\t适合春夏秋季节穿着。尺码标准，请参考尺码表。</span>\n";
    }
    description += "</p>\"";
    std::string picture = "\"";
    for (int i = 0; i < MAIN_PICTURES; i++)
        picture += main_name(n, i, shared) + ":1:" + std::to_string(i) + ":|;";
    picture += "\"";
    std::string line;
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        const std::string key = package_columns[i].key;
        if (i) line += '\t';
        if (key == "title")
            line += "\"2024夏季新款韩版宽松显瘦连衣裙女 " + std::to_string(n) + "\"";
        else if (key == "description")
            line += description;
        else if (key == "picture")
            line += picture;
        else if (key == "price")
            line += "128.00";
        else if (key == "num")
            line += "300";  // the sum of the SKU quantities
        else if (key == "skuProps")
            line += "\"128.00:100::1627207:28320;20509:28314;128.00:200::1627207:28321;\"";
        else if (key == "location_state")
            line += "\"浙江\"";
        else
            line += package_columns[i].form == column_form::constant ? package_columns[i].constant
                                                                     : "\"\"";
    }
    return line + "\n";
}

long make_package(const std::string& path, int items, int shared = 0) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return -1;
    std::string head = "\xFF\xFE" + utf16(package_head_utf8());
    fwrite(head.data(), 1, head.size(), file);
    for (int n = 0; n < items; n++) {
        const std::string line = utf16(item_line(n, shared));
        fwrite(line.data(), 1, line.size(), file);
    }
    const long size = ftell(file);
    fclose(file);
    return size;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall-clock and processor seconds of one reading.
struct timing {
    double wall = -1, cpu = -1;
};

// The shorter of two timings, wall and processor times apart; an unset one (-1) loses.
timing best(timing a, timing b) {
    const auto least = [](double x, double y) { return x < 0 ? y : y < 0 ? x : std::min(x, y); };
    return {least(a.wall, b.wall), least(a.cpu, b.cpu)};
}

double cpu_seconds(const struct rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the package in a child; its wall time comes back through a pipe, its processor time
// and peak from wait4. `whole`: every item kept in memory; else one item at a time.
timing read_in_child(const std::string& path, bool whole, long* peak_kib, long* items) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const auto start = std::chrono::steady_clock::now();
        long count = -1;
        if (whole) {
            // Kept until the child ends: the time is the reading's, not the freeing's.
            auto* contents = new package_contents;
            std::string error;
            if (read_package(path, contents, &error) == 1)
                count = static_cast<long>(contents->items.size());
        } else {
            package_reader reader;
            package_item item;
            if (reader.open(path) == 1) {
                count = 0;
                while (reader.next(&item) == 1) count++;
            }
        }
        const double result[2] = {seconds_since(start), static_cast<double>(count)};
        if (write(pipe_ends[1], result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    close(pipe_ends[1]);
    double result[2] = {-1, -1};
    if (read(pipe_ends[0], result, sizeof result) != sizeof result) result[0] = -1;
    close(pipe_ends[0]);
    struct rusage usage {};
    int status = 0;
    wait4(child, &status, 0, &usage);
    *peak_kib = usage.ru_maxrss;
    *items = static_cast<long>(result[1]);
    return {result[0], cpu_seconds(usage)};
}

// Python's csv module over the same file, decoded from UTF-16, TAB-separated.
timing python_seconds(const std::string& path, long* rows) {
    const std::string command =
        "python3 -c \"import csv,sys,time\n"
        "t=time.perf_counter();c=time.process_time()\n"
        "f=open(sys.argv[1],encoding='utf-16',newline='')\n"
        "n=sum(1 for _ in csv.reader(f,delimiter='\\t'))\n"
        "print(time.perf_counter()-t,time.process_time()-c,n)\" '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    timing t;
    if (fscanf(pipe, "%lf %lf %ld", &t.wall, &t.cpu, rows) != 3) t = {};
    return pclose(pipe) == 0 ? t : timing{};
}

}  // namespace

// The package of --make: DIR/shop.csv and the `shared` pictures its items name in DIR/shop/.
int make_shared(const std::string& dir, int items, int shared) {
    std::filesystem::create_directories(dir + "/shop/desc");
    const std::string bytes = "\xFF\xD8\xFF\xE0" + std::string(SHARED_PICTURE_BYTES - 4, 'x');
    const int mains = std::max(1, shared / 3);
    for (int k = 0; k < shared; k++) {
        const std::string file = k < mains
                                     ? dir + "/shop/m" + std::to_string(k) + ".tbi"
                                     : dir + "/shop/desc/d" + std::to_string(k - mains) + ".jpg";
        FILE* out = fopen(file.c_str(), "wb");
        if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return 1;
        fclose(out);
    }
    const long size = make_package(dir + "/shop.csv", items, shared);
    if (size < 0) return 1;
    printf("%s/shop.csv: %d items, %.1f MB, %d pictures in %s/shop\n", dir.c_str(), items,
           size / 1e6, shared, dir.c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--make")
        return make_shared(argv[2], argc > 3 ? atoi(argv[3]) : DEFAULT_ITEMS,
                           argc > 4 ? std::max(1, atoi(argv[4])) : DEFAULT_SHARED_PICTURES);
    if (argc == 3 && std::string(argv[1]) == "--read") {
        package_reader reader;
        package_item item;
        long count = 0;
        if (reader.open(argv[2]) == 1)
            while (reader.next(&item) == 1) count++;
        printf("%ld items\n", count);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--read-whole") {
        package_contents contents;
        std::string error;
        if (read_package(argv[2], &contents, &error) != 1) fprintf(stderr, "%s\n", error.c_str());
        printf("%zu items\n", contents.items.size());
        return 0;
    }
    const int items = argc > 1 ? atoi(argv[1]) : DEFAULT_ITEMS;
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("bench_package_reader." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/shop.csv", quarter = dir + "/quarter.csv";
    const long size = make_package(path, items);
    const long quarter_size = make_package(quarter, items / 4);
    if (size < 0 || quarter_size < 0) {
        fprintf(stderr, "cannot write the package in %s\n", dir.c_str());
        return 1;
    }
    printf("package: %d items, %.1f MB (UTF-16LE)\n", items, size / 1e6);

    long rows = 0, baseline_kib = 0, count = 0;
    (void)read_in_child("/nonexistent", false, &baseline_kib, &count);
    long whole_kib = 0, each_kib = 0, quarter_kib = 0, whole_items = 0, each_items = 0;
    timing python, whole, each;
    // Taken in turn, so that a busy spell of the machine falls on all of them alike.
    for (int round = 0; round < TIMINGS; round++) {
        python = best(python, python_seconds(path, &rows));
        whole = best(whole, read_in_child(path, true, &whole_kib, &whole_items));
        each = best(each, read_in_child(path, false, &each_kib, &each_items));
    }
    (void)read_in_child(quarter, false, &quarter_kib, &count);
    if (!getenv("KEEP_PACKAGE")) std::filesystem::remove_all(dir);

    printf("best of %d timings     wall s   cpu s   python/reader (wall, cpu)\n", TIMINGS);
    printf("python csv            %6.3f  %6.3f   (%ld rows with the head)\n", python.wall,
           python.cpu, rows);
    printf("reader, whole         %6.3f  %6.3f   %.1fx  %.1fx  (%ld items)\n", whole.wall,
           whole.cpu, python.wall / whole.wall, python.cpu / whole.cpu, whole_items);
    printf("reader, item by item  %6.3f  %6.3f   %.1fx  %.1fx  (%ld items)\n", each.wall, each.cpu,
           python.wall / each.wall, python.cpu / each.cpu, each_items);
    printf(
        "peak memory: whole %.1f MB (%.2fx the file); item by item %.1f MB, and %.1f MB for "
        "%d items; a process that reads nothing %.1f MB\n",
        whole_kib / 1024.0, whole_kib * 1024.0 / size, each_kib / 1024.0, quarter_kib / 1024.0,
        items / 4, baseline_kib / 1024.0);
    const bool read = python.wall > 0 && whole.wall > 0 && each.wall > 0;
    return read && whole_items == items && each_items == items ? 0 : 1;
}
