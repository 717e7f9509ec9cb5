// The package worker end to end: the reference vendor service serves the images on 127.0.0.1,
// items sit in a real sql.db, and recording ports answer the questions.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wand/MagickWand.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "app/main_controls.h"
#include "cli/cli_export.h"
#include "cli/cli_ports.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "common/shared_state.h"
#include "export/export_control.h"
#include "export/export_progress.h"
#include "export/export_worker.h"
#include "export/picture_failures.h"
#include "export/picture_work.h"
#include "export/stop_question.h"
#include "net/socket_pool.h"
#include "picture/normalise_image.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/bounded_wait.h"
#include "support/closed_port.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/run_faults.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "util/containers.h"
#include "workspace/workspace.h"

namespace {

const char* const placeholder = "https://img.example.com/spaceball.gif";

// Recording ports that let a test act when a given line is logged, and keep the export's
// visible calls (log, status column, progress, boxes) in one trace, in order.
struct hooked_ports : recording_ports, list_observer {
    std::function<void(const std::string& utf8_line)> on_log;
    std::function<void()> on_box;  // called as a box opens, before its answer is taken
    std::vector<std::string> trace;
    void traced(const std::string& entry) {
        std::lock_guard<std::mutex> g(lock);
        trace.push_back(entry);
    }
    void log(const std::string& text) override {
        recording_ports::log(text);
        traced("log " + utf8(text));
        if (on_log) on_log(utf8(text));
    }
    void set_range(int low, int high) override {
        recording_ports::set_range(low, high);
        traced("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void set_pos(int pos) override {
        recording_ports::set_pos(pos);
        traced("progress " + std::to_string(pos));
    }
    answer ask(const prompt& question) override {
        traced("box " + utf8(question.title) + " " + utf8(question.text));
        if (on_box) on_box();
        return recording_ports::ask(question);
    }
    // The status column as the list shows it.
    void list_changed(const list_change& change) override {
        if (change.kept) return;
        if (change.what == list_change::kind::changed)
            traced("status " + std::to_string(change.first) + " " + utf8(change.rows[0].status));
        else if (change.what == list_change::kind::reset)
            traced("statuses cleared");
    }
    std::vector<std::string> log_utf8() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> lines;
        for (const std::string& line : log_lines) lines.push_back(utf8(line));
        return lines;
    }
    bool logged_utf8(const std::string& line) { return logged(gbk(line.c_str())); }
    int logged_prefix(const std::string& prefix) {
        int n = 0;
        for (const std::string& line : log_utf8()) n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

// A Linux path as the seller tool sees it under Wine.
std::string on_drive_z(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// Threads of this process: none of the export's may outlive it.
int thread_count() {
    int n = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* e = readdir(tasks)) n += e->d_name[0] != '.';
    closedir(tasks);
    return n;
}

// Every file below `dir`, by its path relative to it, with its bytes.
std::map<std::string, std::string> files_below(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().string().substr(dir.size() + 1)] = file_bytes(e.path().string());
    return files;
}

// When a file was last written, in nanoseconds.
long long written_at(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Polls `done` every millisecond for up to five seconds, for a wait whose end the test does not
// require (letting workers run ahead); required ends are waited for with wait_until.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; i++) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A JPEG marker segment: FF, the marker, the length, the data.
std::string segment_bytes(unsigned char marker, const std::string& data) {
    const size_t length = data.size() + 2;
    return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff)} +
           data;
}

// A JPEG of random noise; large sizes land above the normalisation limit.
std::string noise_jpeg(int side, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 3);
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
    MagickWand* wand = NewMagickWand();
    MagickConstituteImage(wand, side, side, "RGB", CharPixel, pixels.data());
    MagickSetImageFormat(wand, "JPEG");
    MagickSetImageCompressionQuality(wand, 95);
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand, &length);
    std::string bytes(reinterpret_cast<char*>(blob), length);
    MagickRelinquishMemory(blob);
    DestroyMagickWand(wand);
    return bytes;
}

class export_worker_test : public ::testing::Test {
  protected:
    temp_dir data, catalogue, out;
    vendor_service service;
    hooked_ports front;
    app_settings saved = settings();
    run_fault_recorder faults;
    workspace space{front.all()};  // the main window's
    export_options options;        // the check boxes
    std::vector<int> places;       // the rows the next export takes; none: every row
    export_result last;            // of the last export that ran to its end

    static void SetUpTestSuite() {
        MagickWandGenesis();
        socket_pool_init();
    }

    void SetUp() override {
        ASSERT_EQ(space.items().open(data.path.c_str()), 1);
        (void)space.list().add_observer(&front);
        for (const char* d : {"/www", "/www/img", "/www/desc", "/items"})
            ASSERT_EQ(mkdir((catalogue.path + d).c_str(), 0755), 0);
        put_file_bytes(catalogue.file("startup.txt"), "");
        put_file_bytes(catalogue.file("rules.txt"), "");
        for (int i = 1; i <= 8; i++) image("img/m" + std::to_string(i) + ".jpg", 40, i);
        image("img/shared.jpg", 40, 20);
        image("img/big.jpg", 700, 21);
        image("img/sku1.jpg", 40, 22);
        image("desc/d1.gif", 40, 23);
        image("desc/w1.jpg", 40, 24);
        ASSERT_EQ(service.start(catalogue.path), 1);
        app_settings values = settings_defaults();
        values.PLACEHOLDER_IMAGE = placeholder;
        values.DESC_SKIP_SUFFIXES = {".static.example.com/", ".b.example/", ".c.example/"};
        settings_set(values);
        front.save_path = out.file("pkg");
    }
    void TearDown() override {
        space.join_export();
        space.set_thread_starter(nullptr);
        space.list().remove_observer(&front);
        EXPECT_EQ(faults.faults(), std::vector<std::string>{});
        settings_set(saved);
        space.items().close();
    }

    export_control& control() { return space.export_control_state(); }
    // Starts the export as the window does: the file is chosen through the ports, the rules come
    // from the settings, the options from the check boxes.
    run_start start_export() {
        export_settings chosen;
        (void)export_settings_from(settings(), &chosen, nullptr);
        export_options wanted = chosen.options;
        wanted.properties = options.properties;
        wanted.sku_images = options.sku_images;
        wanted.wireless_desc = options.wireless_desc;
        wanted.remove_links = options.remove_links;
        last = export_result();
        return space.start_export({std::exchange(places, {}), wanted, chosen.rules, ""},
                                  [this](const export_result& result) { last = result; });
    }
    // The export's thread, joined within the bound: one that does not end (a stop or a pause
    // that never takes) ends the test program, naming it.
    void join() {
        within("the export's thread to end", [&] { space.join_export(); });
    }
    // The whole export: 1 the package was written, 0 not, -1 a failure the program cannot pass.
    int run_export() {
        if (start_export() != run_start::started) return -1;
        join();
        if (last.outcome == export_outcome::written) return 1;
        return last.outcome == export_outcome::fatal ? -1 : 0;
    }
    void add_row(const char* id, const char* title = "", const char* price = "") {
        space.list().append(make_list_item(id, title, price));
    }
    void clear_rows() { (void)space.list().clear(); }

    void image(const std::string& name, int side, unsigned seed) {
        put_file_bytes(catalogue.file("www/" + name), noise_jpeg(side, seed));
    }
    std::string address(const std::string& name) { return service.base + "/" + name; }
    static std::string at(const vendor_service& where, const std::string& name) {
        return where.base + "/" + name;
    }
    void use_connections(int count) {
        app_settings values = settings();
        values.DOWNLOAD_CONNECTIONS = count;
        settings_set(values);
    }
    void item(const char* id, const cache_columns& columns) {
        cache_columns row = columns;
        row.emplace_back("num_id", id);
        row.emplace_back("title", std::string("item ") + id);
        std::string error;
        ASSERT_EQ(put_cache_row(data.path, row, &error), 1) << error;
        add_row(id, (std::string("item ") + id).c_str());
    }
    // An item whose main images are the named files.
    void simple_item(const char* id, std::initializer_list<const char*> names) {
        std::string picture;
        for (const char* n : names) picture += address(n) + ";";
        item(id, {{"picture", picture}});
    }
    std::string tbi_name(const std::string& name) { return md5_lower(address(name) + "---abc"); }
    std::string column(const char* id, const char* name) {
        return utf8(cache_query(
            data.path, std::string("select ") + name + " from cache where num_id='" + id + "'"));
    }
    // The titles of the package's item lines, in file order.
    std::vector<std::string> package_titles(const std::string& path) {
        std::vector<std::string> titles;
        const std::string bytes = file_bytes(path);
        if (bytes.size() < 2) return titles;
        std::vector<std::string> lines = split_all(ucs2_to_utf8(bytes.substr(2)), '\n');
        for (size_t i = 3; i + 1 < lines.size(); i++) {
            std::vector<std::string> fields = split_all(lines[i], '\t');
            EXPECT_EQ(fields.size(), 60u);
            titles.push_back(fields[0]);
        }
        return titles;
    }
    std::string package() { return out.file("pkg.csv"); }
    std::string package_dir() { return out.file("pkg"); }
    bool exists(const std::string& path) { return std::filesystem::exists(path); }
    void expect_idle() {
        EXPECT_EQ(control().state(), export_state::idle);
        EXPECT_EQ(space.phase(), export_phase::idle);
        for (const list_item& row : space.list().rows()) EXPECT_EQ(row.status, "") << row.id;
        EXPECT_EQ(front.progress_pos, 0);
    }
    void wait_until_held() {
        ASSERT_TRUE(wait_until([&] { return control().holding() == 1; },
                               "the export to hold after the pause"));
    }
};

TEST_F(export_worker_test, exports_images_descriptions_and_picture_lists) {
    const std::string missing_desc = address("desc/missing.png");
    item("1001",
         {{"picture", address("img/m1.jpg") + ";" + address("img/big.jpg") + ";" +
                          address("img/shared.jpg") + ";"},
          {"prop_img", "1627207:28341|" + address("img/sku1.jpg") + ";1627207:9;"},
          {"description", "<p><img src=\"" + address("desc/d1.gif") +
                              "\"><a href=\"x\">l</a>"
                              "<img src=\"" +
                              missing_desc + "\"></p>"},
          {"wireless_desc", "<wapDesc><img>" + address("desc/w1.jpg") + "</img></wapDesc>"}});
    item("1002", {{"picture", address("img/shared.jpg") + ";" + address("img/m2.jpg") + ";"},
                  {"description", "<img src=\"" + address("desc/d1.gif") + "\">"}});
    // Once the second item starts, the shared files vanish: a second fetch would fail.
    front.on_log = [&](const std::string& line) {
        if (line.rfind("正在下载第:2/2", 0) == 0) {
            std::filesystem::remove(catalogue.file("www/img/shared.jpg"));
            std::filesystem::remove(catalogue.file("www/desc/d1.gif"));
        }
    };
    front.answers = {answer::yes};

    ASSERT_EQ(run_export(), 1);

    EXPECT_EQ(package_titles(package()),
              (std::vector<std::string>{"\"item 1001\"", "\"item 1002\""}));
    const std::string m1 = tbi_name("img/m1.jpg"), big = tbi_name("img/big.jpg"),
                      shared = tbi_name("img/shared.jpg"), sku = tbi_name("img/sku1.jpg"),
                      m2 = tbi_name("img/m2.jpg");
    EXPECT_EQ(column("1001", "picture2"),
              m1 + ":1:0:|;" + big + ":1:1:|;" + shared + ":1:2:|;" + sku + ":2:0:1627207:28341|;");
    EXPECT_EQ(column("1002", "picture2"), shared + ":1:0:|;" + m2 + ":1:1:|;");
    for (const std::string& name : {m1, big, shared, sku, m2})
        EXPECT_TRUE(exists(package_dir() + "/" + name + ".tbi")) << name;
    EXPECT_LE(file_bytes(package_dir() + "/" + big + ".tbi").size(), 511999u);
    EXPECT_GT(file_bytes(catalogue.file("www/img/big.jpg")).size(), 511999u);

    const std::string d1 = package_dir() + "/desc/" + md5_lower(address("desc/d1.gif")) + ".gif";
    const std::string w1 = package_dir() + "/desc/" + md5_lower(address("desc/w1.jpg")) + ".jpg";
    EXPECT_TRUE(exists(d1));
    EXPECT_TRUE(exists(w1));
    // The seller tool runs under Wine: the descriptions name the files on drive Z:.
    EXPECT_EQ(column("1001", "description2"), "<p><img src=\"" + on_drive_z(d1) +
                                                  "\"><a hhhh=\"x\">l</a><img src=\"" +
                                                  placeholder + "\"></p>");
    EXPECT_EQ(column("1002", "description2"), "<img src=\"" + on_drive_z(d1) + "\">");
    EXPECT_EQ(column("1001", "wireless_desc2"),
              "<wapDesc><img>" + on_drive_z(w1) + "</img></wapDesc>");

    EXPECT_EQ(front.logged_prefix("下载失败：" + missing_desc + "，返回的错误信息："), 1);
    // The shared addresses were not fetched again for the second item.
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("img/shared.jpg")), 0);
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("desc/d1.gif")), 0);
    EXPECT_TRUE(front.logged_utf8("正在下载第:1/2 个宝贝 规格图片 2/2"));
    EXPECT_TRUE(front.logged_utf8("第 2/2 个宝贝 下载完成！"));
    EXPECT_TRUE(front.logged_utf8("淘宝数据包已生成，存放在 " + package()));
    ASSERT_EQ(front.boxes.size(), 1u);
    EXPECT_EQ(utf8(front.boxes[0].title), "完成");
    EXPECT_EQ(utf8(front.boxes[0].text),
              "淘宝数据包(CSV)已生成。\n\n是否要打开数据包文件所在的文件夹？");
    EXPECT_EQ(front.file_manager_paths, std::vector<std::string>{package()});
    EXPECT_EQ(front.progress_high, 2 * EXPORT_PROGRESS_STEPS);
    expect_idle();
}

std::atomic<int64_t> g_export_now{0};
int64_t export_now() {
    return g_export_now;
}

// The status bar says how far the export has got and how long the rest should take, from the
// time the items so far took; the bar counts items, each item's pictures its fraction.
TEST_F(export_worker_test, the_pace_and_the_bar_count_items_and_their_pictures) {
    simple_item("1001", {"img/m1.jpg", "img/m2.jpg"});
    simple_item("1002", {"img/m3.jpg"});
    item("1003", {});
    g_export_now = 1000;
    front.on_log = [&](const std::string& line) {
        if (line == "第 1/3 个宝贝 下载完成！") g_export_now = 5000;  // the first took 4 s
        if (line == "第 2/3 个宝贝 下载完成！") g_export_now = 7000;  // the second 2 s
    };
    export_job job;
    job.package_path = package();
    job.folder = out.path;
    for (int place = 0; place < 3; place++)
        job.entries.push_back({place, space.list().at(place).id, space.list().at(place).title});
    job.now_ms = export_now;
    const export_result result =
        export_run(job, control(), &space.list(), space.items(), {&front, &front, &front, &front});
    ASSERT_EQ(result.outcome, export_outcome::written);

    std::vector<std::string> paces;
    for (const std::string& text : front.pace_texts) paces.push_back(utf8(text));
    EXPECT_EQ(paces, (std::vector<std::string>{"正在导出 1 / 3", "正在导出 2 / 3, 预计还需 8 秒",
                                               "正在导出 3 / 3, 预计还需 3 秒", ""}));
    std::vector<std::string> bar;
    for (const std::string& entry : front.trace)
        if (entry.rfind("range ", 0) == 0 || entry.rfind("progress ", 0) == 0) bar.push_back(entry);
    // Two pictures: half the item each; one: the whole; none: the item's end when it is done.
    EXPECT_EQ(bar,
              (std::vector<std::string>{"range 0 300", "progress 0", "progress 50", "progress 100",
                                        "progress 200", "progress 300", "progress 0"}));
    expect_idle();
}

TEST_F(export_worker_test, failed_and_bad_images_leave_the_item_importable) {
    put_file_bytes(catalogue.file("www/img/page.jpg"), "<html><body>login</body></html>");
    std::string garbage = "\xFF\xD8" + std::string(600000, 'g');
    put_file_bytes(catalogue.file("www/img/garbage.jpg"), garbage);
    const std::string whole = noise_jpeg(200, 30);
    put_file_bytes(catalogue.file("www/img/cut.jpg"), whole.substr(0, whole.size() / 2));
    put_file_bytes(catalogue.file("www/img/huge.jpg"), "\xFF\xD8" + std::string(10485759, 'h'));
    simple_item("1001", {"img/m1.jpg", "img/none.jpg", "img/page.jpg", "img/garbage.jpg",
                         "img/huge.jpg", "img/cut.jpg", "img/m2.jpg"});
    cache_columns sku_row = {{"prop_img", "1:2|" + address("img/sku1.jpg") + ";"},
                             {"picture", address("img/m3.jpg") + ";"},
                             {"description", "<a href=\"x\">l</a>"}};
    item("1002", sku_row);
    options.sku_images = false;    // 下载规格图片
    options.remove_links = false;  // 删除宝贝描述中链接

    ASSERT_EQ(run_export(), 1);

    // k counts stored images only: the four failures take no place.
    EXPECT_EQ(column("1001", "picture2"), tbi_name("img/m1.jpg") + ":1:0:|;" +
                                              tbi_name("img/cut.jpg") + ":1:1:|;" +
                                              tbi_name("img/m2.jpg") + ":1:2:|;");
    for (const char* failed : {"img/none.jpg", "img/page.jpg", "img/huge.jpg"}) {
        EXPECT_EQ(front.logged_prefix("下载失败：" + address(failed) + "，"), 1) << failed;
        EXPECT_FALSE(exists(package_dir() + "/" + tbi_name(failed) + ".tbi")) << failed;
    }
    // Garbage above the size limit cannot be brought under it.
    EXPECT_TRUE(front.logged_utf8("图片超过大小限制（600002 字节），无法读取图片，未加入数据包：" +
                                  address("img/garbage.jpg")));
    EXPECT_FALSE(exists(package_dir() + "/" + tbi_name("img/garbage.jpg") + ".tbi"));
    EXPECT_EQ(column("1002", "picture2"), tbi_name("img/m3.jpg") + ":1:0:|;");
    EXPECT_FALSE(exists(package_dir() + "/" + tbi_name("img/sku1.jpg") + ".tbi"));
    EXPECT_EQ(column("1002", "description2"), "<a href=\"x\">l</a>");
    EXPECT_EQ(package_titles(package()).size(), 2u);
}

// CRC-32 of PNG chunks, bit by bit.
uint32_t png_crc(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string big_endian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string little_endian(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; i++) out += static_cast<char>(v >> (8 * i));
    return out;
}

// A PNG whose header claims `side` x `side` pixels, with nothing decodable after it.
std::string png_header_only(uint32_t side) {
    const std::string ihdr =
        "IHDR" + big_endian(side) + big_endian(side) + std::string("\x08\x02\0\0\0", 5);
    return "\x89PNG\r\n\x1a\n" + big_endian(13) + ihdr + big_endian(png_crc(ihdr));
}

// A 24-bit BMP whose header claims `side` x `side` pixels.
std::string bmp_header_only(uint32_t side) {
    return "BM" + little_endian(0, 4) + little_endian(0, 4) + little_endian(54, 4) +
           little_endian(40, 4) + little_endian(side, 4) + little_endian(side, 4) +
           little_endian(1, 2) + little_endian(24, 2) + std::string(24, '\0');
}

// A picture above the size limit that cannot be brought under it is left out with a log line
// that names it and why; the item keeps its other pictures.
TEST_F(export_worker_test, pictures_that_cannot_be_brought_under_the_limit_are_left_out) {
    const size_t past = static_cast<size_t>(IMAGE_SIZE_LIMIT) + 1000;
    const std::string png = png_header_only(65000);
    put_file_bytes(catalogue.file("www/img/huge.png"), png + std::string(past - png.size(), '\0'));
    const std::string bmp = bmp_header_only(65000);
    put_file_bytes(catalogue.file("www/img/huge.bmp"), bmp + std::string(past - bmp.size(), 'b'));
    {
        MagickWand* wand = NewMagickWand();
        // Grey noise: 256 colours need no quantising, and LZW does not shrink it.
        for (unsigned seed : {1u, 2u}) {
            std::vector<unsigned char> pixels(600 * 600 * 3);
            std::mt19937 random(seed);
            for (size_t i = 0; i < pixels.size(); i += 3)
                pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<unsigned char>(random());
            MagickConstituteImage(wand, 600, 600, "RGB", CharPixel, pixels.data());
            MagickSetImageDelay(wand, 20);
        }
        MagickSetFormat(wand, "GIF");
        ASSERT_EQ(MagickWriteImages(wand, catalogue.file("www/img/anim.gif").c_str(), MagickTrue),
                  MagickTrue);
        DestroyMagickWand(wand);
    }
    const long gif_bytes = static_cast<long>(file_bytes(catalogue.file("www/img/anim.gif")).size());
    ASSERT_GT(gif_bytes, IMAGE_SIZE_LIMIT);
    simple_item("1001", {"img/huge.png", "img/m1.jpg", "img/huge.bmp", "img/anim.gif"});

    ASSERT_EQ(run_export(), 1);

    const struct {
        const char* name;
        long bytes;
        const char* why;
    } cases[] = {{"img/huge.png", static_cast<long>(past), "无法读取图片"},
                 {"img/huge.bmp", static_cast<long>(past), "无法读取图片"},
                 {"img/anim.gif", gif_bytes, "动图无法缩小"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(front.logged_utf8("图片超过大小限制（" + std::to_string(c.bytes) + " 字节），" +
                                      c.why + "，未加入数据包：" + address(c.name)));
        EXPECT_FALSE(exists(package_dir() + "/" + tbi_name(c.name) + ".tbi"));
    }
    EXPECT_EQ(column("1001", "picture2"), tbi_name("img/m1.jpg") + ":1:0:|;");
    EXPECT_EQ(package_titles(package()), std::vector<std::string>{"\"item 1001\""});
    EXPECT_EQ(files_below(package_dir()).size(), 1u);
}

// Files of the run's own, left beside the pictures: none may stay.
std::vector<std::string> leftovers(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        if (name.find(".part-") != std::string::npos || name.find(".shrink-") != std::string::npos)
            names.push_back(name);
    return names;
}

// Exporting into the folder of an earlier package: a picture whose download fails, or that was
// fetched ahead for an item a stop never reached, keeps its earlier file byte for byte; one that
// is stored replaces it whole, normalised.
TEST_F(export_worker_test, pictures_of_an_earlier_package_are_replaced_whole_or_kept) {
    put_file_bytes(catalogue.file("www/img/page.jpg"), "<html><body>login</body></html>");
    simple_item("1001", {"img/none.jpg", "img/page.jpg", "img/big.jpg"});
    for (const char* id : {"1002", "1003"}) simple_item(id, {"img/m1.jpg"});
    simple_item("1004", {"img/m2.jpg", "img/m3.jpg", "img/m4.jpg"});
    ASSERT_EQ(mkdir(package_dir().c_str(), 0755), 0);
    std::map<std::string, std::string> earlier;
    for (const char* name : {"img/none.jpg", "img/page.jpg", "img/big.jpg", "img/m1.jpg",
                             "img/m2.jpg", "img/m3.jpg", "img/m4.jpg"}) {
        earlier[name] = std::string("\xFF\xD8", 2) + "earlier " + name;
        put_file_bytes(package_dir() + "/" + tbi_name(name) + ".tbi", earlier[name]);
    }
    // Stopped at the third item, with the fourth's pictures fetched ahead.
    front.on_log = [&](const std::string& line) {
        if (line != "正在下载第:3/4 个宝贝 宝贝主图 1/1") return;
        (void)wait_until(
            [&] {
                for (const auto& [name, bytes] : files_below(package_dir()))
                    if (name.find(tbi_name("img/m4.jpg") + ".tbi.part-") == 0) return true;
                return false;
            },
            "the fourth item's picture to come in ahead");
        space.stop_export();
    };
    front.answers = {answer::yes, answer::no};

    ASSERT_EQ(run_export(), 1);

    const auto tbi = [&](const char* name) {
        return file_bytes(package_dir() + "/" + tbi_name(name) + ".tbi");
    };
    for (const char* kept :
         {"img/none.jpg", "img/page.jpg", "img/m2.jpg", "img/m3.jpg", "img/m4.jpg"})
        EXPECT_EQ(tbi(kept), earlier[kept]) << kept;
    const std::string big = tbi("img/big.jpg");
    EXPECT_LE(static_cast<long>(big.size()), IMAGE_SIZE_LIMIT);
    EXPECT_EQ(big.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(tbi("img/m1.jpg"), file_bytes(catalogue.file("www/img/m1.jpg")));
    EXPECT_EQ(leftovers(files_below(package_dir())), std::vector<std::string>{});
    EXPECT_EQ(package_titles(package()),
              (std::vector<std::string>{"\"item 1001\"", "\"item 1002\""}));
}

TEST_F(export_worker_test, lost_pictures_in_a_row_ask_the_stop_question) {
    closed_port dead;
    ASSERT_NE(dead.port, 0);
    std::string lost;
    for (int i = 0; i < DEAD_HOST_FAILURES; i++)
        lost += dead.base() + "/d" + std::to_string(i) + ".jpg;";
    struct {
        answer reply;
        std::vector<std::string> titles;  // the package's; none: not written
        const char* end_box;
    } cases[] = {
        {answer::yes,
         {"\"item 1000\""},
         "任务已中止，淘宝数据包(CSV)已生成。\n\n是否要打开数据包文件所在的文件夹？"},
        {answer::no, {}, "任务已中止！"},
        {answer::cancel,
         {"\"item 1000\"", "\"item 1001\"", "\"item 1002\""},
         "淘宝数据包(CSV)已生成。\n\n其中 1 个宝贝缺少主图，淘宝不能发布没有主图的宝贝，详见日志。"
         "\n\n是否要打开数据包文件所在的文件夹？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        clear_rows();
        front.boxes.clear();
        front.log_lines.clear();
        std::filesystem::remove(package());
        simple_item("1000", {"img/m1.jpg"});
        item("1001", {{"picture", lost}});  // the last lost picture is the 20th
        simple_item("1002", {"img/m2.jpg"});
        front.answers = {c.reply, answer::no};
        std::vector<export_state> while_asked;
        front.on_box = [&] { while_asked.push_back(control().state()); };

        (void)run_export();

        ASSERT_EQ(front.boxes.size(), 2u);
        EXPECT_EQ(utf8(front.boxes[0].title), STOP_QUESTION_TITLE);
        EXPECT_EQ(front.boxes[0].buttons, box_buttons::yes_no_cancel);
        EXPECT_EQ(
            utf8(front.boxes[0].text),
            std::string("连续 20 张图片因无法连接图片服务器而下载失败。\n\n") + STOP_QUESTION_TEXT);
        // The pools are held while the question is open.
        EXPECT_EQ(while_asked.at(0), export_state::asking);
        // Each lost picture is logged twice: its retry and its failure.
        EXPECT_EQ(front.logged_prefix("下载失败：" + dead.base()), 2 * DEAD_HOST_FAILURES);
        EXPECT_EQ(utf8(front.boxes[1].text), c.end_box);
        if (c.titles.empty())
            EXPECT_FALSE(exists(package()));
        else
            EXPECT_EQ(package_titles(package()), c.titles);
        expect_idle();
    }
}

TEST_F(export_worker_test, unusable_items_are_handled) {
    simple_item("1001", {"img/m1.jpg"});
    add_row("1002", "no cache row");
    std::string long_list;  // one address 450 times: fetched once, but the list overflows
    for (int i = 0; i < 450; i++) long_list += address("img/m2.jpg") + ";";
    item("1003", {{"picture", long_list}});

    ASSERT_EQ(run_export(), 1);

    EXPECT_TRUE(front.logged_utf8("宝贝 1002 的缓存数据读取失败，不下载它的图片。"));
    EXPECT_TRUE(front.logged_utf8("第 2/3 个宝贝 下载完成！"));
    EXPECT_TRUE(front.logged_utf8("第 3/3 个宝贝 的图片列表超出长度限制，未加入数据包。"));
    EXPECT_EQ(package_titles(package()), std::vector<std::string>{"\"item 1001\""});
    EXPECT_EQ(column("1003", "picture2"), "");
}

TEST_F(export_worker_test, stop_keeping_the_finished_items) {
    for (const char* id : {"1001", "1002", "1003", "1004"})
        simple_item(id, {"img/m1.jpg", "img/m2.jpg"});
    front.on_log = [&](const std::string& line) {
        if (line == "正在下载第:3/4 个宝贝 宝贝主图 1/2") space.stop_export();
    };
    front.answers = {answer::yes, answer::no};  // stop and keep; do not open the folder

    ASSERT_EQ(run_export(), 1);

    EXPECT_EQ(package_titles(package()),
              (std::vector<std::string>{"\"item 1001\"", "\"item 1002\""}));
    EXPECT_FALSE(front.logged_utf8("正在下载第:3/4 个宝贝 宝贝主图 2/2"));
    EXPECT_FALSE(front.logged_utf8("第 3/4 个宝贝 下载完成！"));
    ASSERT_EQ(front.boxes.size(), 2u);
    EXPECT_EQ(utf8(front.boxes[0].title), "确认");
    EXPECT_EQ(front.boxes[0].buttons, box_buttons::yes_no_cancel);
    EXPECT_EQ(utf8(front.boxes[1].title), "提示");
    EXPECT_EQ(utf8(front.boxes[1].text),
              "任务已中止，淘宝数据包(CSV)已生成。\n\n是否要打开数据包文件所在的文件夹？");
    EXPECT_TRUE(front.file_manager_paths.empty());
    expect_idle();
}

TEST_F(export_worker_test, stop_without_package) {
    for (const char* id : {"1001", "1002"}) simple_item(id, {"img/m1.jpg"});
    front.on_log = [&](const std::string& line) {
        if (line == "正在下载第:2/2 个宝贝 宝贝主图 1/1") space.stop_export();
    };
    front.answers = {answer::no};

    EXPECT_EQ(run_export(), 0);

    EXPECT_FALSE(exists(package()));
    EXPECT_TRUE(exists(package_dir() + "/desc"));
    EXPECT_TRUE(front.logged_utf8("任务已中止！"));
    ASSERT_EQ(front.boxes.size(), 2u);
    EXPECT_EQ(utf8(front.boxes[1].text), "任务已中止！");
    EXPECT_EQ(front.boxes[1].icon, box_icon::warning);
    expect_idle();
}

TEST_F(export_worker_test, pause_holds_the_worker_until_resumed) {
    for (const char* id : {"1001", "1002"}) simple_item(id, {"img/m1.jpg", "img/m2.jpg"});
    front.on_log = [&](const std::string& line) {
        if (line == "正在下载第:1/2 个宝贝 宝贝主图 1/2") space.pause_or_resume();
    };
    front.answers = {answer::no};
    (void)start_export();
    wait_until_held();

    EXPECT_EQ(control().state(), export_state::paused);
    EXPECT_TRUE(front.logged_utf8("任务已暂停！"));
    EXPECT_FALSE(front.logged_utf8("正在下载第:1/2 个宝贝 宝贝主图 2/2"));
    EXPECT_EQ(space.phase(), export_phase::paused);
    EXPECT_TRUE(main_control_rules(2, 0, space.phase(), false, false).pause_says_resume);
    front.on_log = nullptr;
    space.pause_or_resume();
    join();

    EXPECT_TRUE(front.logged_utf8("任务已继续执行！"));
    EXPECT_EQ(package_titles(package()).size(), 2u);
    expect_idle();
}

TEST_F(export_worker_test, closing_while_paused_stops_writes_and_ends) {
    for (const char* id : {"1001", "1002"}) simple_item(id, {"img/m1.jpg", "img/m2.jpg"});
    front.on_log = [&](const std::string& line) {
        if (line == "正在下载第:2/2 个宝贝 宝贝主图 1/2") space.pause_or_resume();
    };
    (void)start_export();
    wait_until_held();
    front.on_log = nullptr;
    front.answers = {answer::yes, answer::no};

    EXPECT_EQ(space.close_requested(), close_answer::after_the_export);
    EXPECT_EQ(control().write_on_stop(), 1);
    EXPECT_EQ(control().exit_after_stop(), 1);
    // The window's close box is greyed while the export ends.
    EXPECT_FALSE(main_control_rules(2, 0, space.phase(), true, false).close_enabled);
    join();

    EXPECT_EQ(package_titles(package()), std::vector<std::string>{"\"item 1001\""});
    EXPECT_EQ(last.end_program, std::optional<int>(0));
    expect_idle();
}

TEST_F(export_worker_test, the_stop_question_holds_the_export_while_it_is_open) {
    // The question opens on another thread (the GUI's), from the stop button or the close box,
    // while the worker downloads the last picture of the last item: behind an open question the
    // worker ends that picture and waits, so that the item is neither finished nor written
    // before the answer.
    struct question_case {
        const char* name;
        bool closing;  // asked by the close box: a stop then ends the process
        answer reply;
        std::vector<std::string> titles;  // of the package; none: not written
        std::optional<int> end_program;
    };
    const question_case cases[] = {
        {"cancel goes on", false, answer::cancel, {"\"item 1001\"", "\"item 1002\""}, {}},
        {"no writes nothing", false, answer::no, {}, {}},
        {"yes keeps the first item", false, answer::yes, {"\"item 1001\""}, {}},
        {"closing, cancelled", true, answer::cancel, {"\"item 1001\"", "\"item 1002\""}, {}},
        {"closing, no", true, answer::no, {}, 0},
    };
    for (const char* id : {"1001", "1002"}) simple_item(id, {"img/m1.jpg"});
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(package());
        front.log_lines.clear();
        std::promise<void> at_picture, question_open;
        std::future<void> question = question_open.get_future();
        front.on_log = [&](const std::string& line) {
            if (line != "正在下载第:2/2 个宝贝 宝贝主图 1/1") return;
            at_picture.set_value();
            question.wait();
        };
        bool asked = false, held = false, finished_behind = true;
        front.on_box = [&] {
            if (std::exchange(asked, true)) return;  // the stop question comes first
            question_open.set_value();
            held = wait_until([&] { return control().holding() == 1; },
                              "the export to hold while the question is open");
            finished_behind = front.logged_utf8("第 2/2 个宝贝 下载完成！");
        };
        front.answers = {c.reply, answer::no};
        std::future<void> reached = at_picture.get_future();
        (void)start_export();
        await(reached, "the export to reach item 2's main picture");
        if (c.closing) {
            EXPECT_EQ(space.close_requested(), c.reply == answer::cancel
                                                   ? close_answer::keep_open
                                                   : close_answer::after_the_export);
        } else {
            space.stop_export();
        }
        join();

        EXPECT_TRUE(held);
        EXPECT_FALSE(finished_behind);
        EXPECT_EQ(package_titles(package()), c.titles);
        EXPECT_EQ(last.end_program, c.end_program);
        expect_idle();
        front.on_log = nullptr;
        front.on_box = nullptr;
    }
}

TEST_F(export_worker_test, the_done_box_waits_for_a_stop_question_opened_while_writing) {
    // The question opens while the package is written, before the window has greyed the stop
    // button: the package is written, but its box comes only after the question's answer.
    for (const char* id : {"1001", "1002"}) simple_item(id, {"img/m1.jpg"});
    for (answer reply : {answer::cancel, answer::no}) {
        SCOPED_TRACE(static_cast<int>(reply));
        front.boxes.clear();
        std::promise<void> writing, question_open;
        std::future<void> question = question_open.get_future();
        front.on_log = [&](const std::string& line) {
            if (line != "正在生成淘宝数据包(CSV)...") return;
            writing.set_value();
            question.wait();
        };
        bool asked = false, held = false;
        size_t boxes_while_open = 0;
        front.on_box = [&] {
            if (std::exchange(asked, true)) return;
            question_open.set_value();
            held = wait_until([&] { return control().holding() == 1; },
                              "the export to hold while the question is open");
            boxes_while_open = front.boxes.size();
        };
        front.answers = {reply, answer::no};
        std::future<void> written = writing.get_future();
        (void)start_export();
        await(written, "the export to start writing the package");
        space.stop_export();
        join();

        EXPECT_TRUE(held);
        EXPECT_EQ(boxes_while_open, 0u);
        ASSERT_EQ(front.boxes.size(), 2u);
        EXPECT_EQ(utf8(front.boxes[0].title), "确认");
        EXPECT_EQ(package_titles(package()).size(), 2u);
        expect_idle();
        front.on_log = nullptr;
        front.on_box = nullptr;
    }
}

TEST_F(export_worker_test, an_export_of_chosen_rows_takes_only_those_and_counts_them) {
    for (const char* id : {"1001", "1002", "1003", "1004"}) simple_item(id, {"img/m1.jpg"});
    for (int connections : {1, 3}) {  // the worker alone, and with rows read ahead
        SCOPED_TRACE(connections);
        use_connections(connections);
        front.log_lines.clear();
        front.answers = {answer::no};
        places = {3, 1, 3, 9, -1};  // unordered, twice, out of range
        ASSERT_EQ(run_export(), 1);
        EXPECT_EQ(package_titles(package()),
                  (std::vector<std::string>{"\"item 1002\"", "\"item 1004\""}));
        EXPECT_TRUE(front.logged_utf8("第 1/2 个宝贝 下载完成！"));
        EXPECT_TRUE(front.logged_utf8("第 2/2 个宝贝 下载完成！"));
        EXPECT_FALSE(front.logged_utf8("第 3/2 个宝贝 下载完成！"));

        front.answers = {answer::no};  // the next export takes every row again
        ASSERT_EQ(run_export(), 1);
        EXPECT_EQ(package_titles(package()).size(), 4u);
    }
}

TEST_F(export_worker_test, fatal_fetch_results_stop_and_write_the_finished_items) {
    struct fatal_case {
        const char* name;
        const char* box_text;  // empty: the fetcher's own text
        std::function<void(const std::string& file)> block;
        rlim_t file_size_limit;  // 0: none
    };
    const fatal_case cases[] = {
        {"file cannot be created", "任务中断：无法创建新文件，请联系我们的客服。",
         [](const std::string& file) { mkdir(file.c_str(), 0755); }, 0},
        // A picture larger than the disk has room for (the other files fit).
        {"file cannot be written", "写入文件时出错，请检查硬盘可用空间是否已不足。",
         [this](const std::string&) { image("img/m2.jpg", 700, 2); }, 200000},
    };
    simple_item("1001", {"img/m1.jpg"});
    simple_item("1002", {"img/m2.jpg", "img/m3.jpg"});
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(package_dir());
        std::filesystem::remove(package());
        front.boxes.clear();
        ASSERT_EQ(mkdir(package_dir().c_str(), 0755), 0);
        c.block(package_dir() + "/" + tbi_name("img/m2.jpg") + ".tbi");
        front.answers = {answer::no};

        rlimit saved_limit{};
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        if (c.file_size_limit) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved_limit;
            small.rlim_cur = c.file_size_limit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const int ran = run_export();
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        ASSERT_EQ(ran, 1);

        ASSERT_EQ(front.boxes.size(), 2u);
        EXPECT_EQ(utf8(front.boxes[0].title), "错误");
        if (*c.box_text) {
            EXPECT_EQ(utf8(front.boxes[0].text), c.box_text);
        }
        EXPECT_FALSE(front.boxes[0].text.empty());
        EXPECT_EQ(utf8(front.boxes[1].title), "提示");
        EXPECT_FALSE(front.logged_utf8("正在下载第:2/2 个宝贝 宝贝主图 2/2"));
        EXPECT_EQ(package_titles(package()), std::vector<std::string>{"\"item 1001\""});
        expect_idle();
    }
}

TEST_F(export_worker_test, save_dialog_answers_and_folders) {
    struct save_case {
        std::string answer;
        int result;
        std::string file, folder;
    };
    ASSERT_EQ(mkdir(out.file("x").c_str(), 0755), 0);
    const save_case cases[] = {
        {"", 0, "", ""},
        {out.file("a.b"), 1, out.file("a.b.csv"), out.file("a.b")},
        {out.file("P.CSV"), 1, out.file("P.CSV"), out.file("P")},
        {out.file("x") + "/" + std::string(200, 'n'), 0, "", ""},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.answer);
        front.save_path = c.answer;
        front.boxes.clear();
        EXPECT_EQ(run_export(), c.result);
        // The generate button comes back whatever the answer was.
        EXPECT_EQ(space.phase(), export_phase::idle);
        if (c.result == 1) {
            EXPECT_EQ(file_bytes(c.file).size(), 2024u);  // empty list: the head only
            EXPECT_TRUE(exists(c.folder + "/desc"));
        } else if (!c.answer.empty()) {
            ASSERT_EQ(front.boxes.size(), 1u);
            EXPECT_EQ(utf8(front.boxes[0].text), "数据包的保存路径太长，请选择一个较短的路径。");
            EXPECT_FALSE(exists(out.file("x") + "/" + std::string(200, 'n')));
        }
    }
}

TEST_F(export_worker_test, descriptions_name_the_windows_folder_of_the_setting) {
    struct folder_case {
        const char* setting;
        const char* expected;  // the folder the description names, before "\\NAME.gif"
    };
    const folder_case cases[] = {
        {"D:\\packages", "D:\\packages\\pkg\\desc"},
        {"D:/packages/", "D:\\packages\\pkg\\desc"},
        {"E:\\", "E:\\pkg\\desc"},
    };
    item("1001", {{"description", "<img src=\"" + address("desc/d1.gif") + "\">"}});
    const std::string name = md5_lower(address("desc/d1.gif")) + ".gif";
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.setting);
        app_settings values = settings();
        values.PACKAGE_WINDOWS_FOLDER = c.setting;
        settings_set(values);
        front.answers = {answer::no};
        ASSERT_EQ(run_export(), 1);
        EXPECT_EQ(column("1001", "description2"),
                  std::string("<img src=\"") + c.expected + "\\" + name + "\">");
        EXPECT_TRUE(exists(package_dir() + "/desc/" + name));
    }
}

TEST_F(export_worker_test, a_save_path_without_a_gbk_form_is_refused_before_any_download) {
    struct path_case {
        std::string folder;   // UTF-8, below the test's output folder
        std::string windows;  // PACKAGE_WINDOWS_FOLDER
        const char* named;    // the character the box names; null: accepted
    };
    const path_case cases[] = {
        {"home-Björn", "", "U+00F6"},
        {"shop-\xF0\x9F\x98\x80", "", "U+1F600"},
        {"店铺", "", nullptr},
        {"home-Björn", "D:\\packages", nullptr},  // only the package's own name is written
        {"x", "D:\\Björn", "U+00F6"},
    };
    simple_item("1001", {"img/m1.jpg"});
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.windows);
        app_settings values = settings();
        values.PACKAGE_WINDOWS_FOLDER = c.windows;
        settings_set(values);
        std::filesystem::remove_all(out.file(c.folder));
        ASSERT_TRUE(std::filesystem::create_directories(out.file(c.folder)));
        front.save_path = out.file(c.folder + "/pkg");
        front.boxes.clear();
        front.log_lines.clear();
        front.answers = {answer::no};

        const int result = run_export();

        if (!c.named) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(exists(out.file(c.folder + "/pkg.csv")));
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(front.boxes.size(), 1u);
        EXPECT_EQ(front.boxes[0].icon, box_icon::error);
        EXPECT_NE(utf8(front.boxes[0].text).find(c.named), std::string::npos)
            << utf8(front.boxes[0].text);
        EXPECT_FALSE(exists(out.file(c.folder + "/pkg")));
        EXPECT_EQ(front.logged_prefix("正在下载"), 0);
        EXPECT_EQ(space.phase(), export_phase::idle);
    }
}

TEST_F(export_worker_test, a_picture_over_the_limit_at_every_quality_is_stored_smaller) {
    image("img/huge_noise.jpg", 1200, 31);  // noise: above the limit even at quality 53
    simple_item("1001", {"img/huge_noise.jpg"});
    front.answers = {answer::no};

    ASSERT_EQ(run_export(), 1);

    const std::string stored = package_dir() + "/" + tbi_name("img/huge_noise.jpg") + ".tbi";
    EXPECT_LE(file_bytes(stored).size(), static_cast<size_t>(IMAGE_SIZE_LIMIT));
    MagickWand* wand = NewMagickWand();
    ASSERT_EQ(MagickReadImage(wand, stored.c_str()), MagickTrue);
    const size_t width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
    DestroyMagickWand(wand);
    EXPECT_LT(width, 1200u);
    EXPECT_EQ(width, height);
    EXPECT_TRUE(front.logged_utf8("图片超过大小限制，已缩小为 " + std::to_string(width) + "x" +
                                  std::to_string(height) + " 像素：" +
                                  address("img/huge_noise.jpg")));
}

TEST_F(export_worker_test, a_thread_that_cannot_start_is_a_failure_the_program_cannot_pass) {
    space.set_thread_starter([](pthread_t*, void* (*)(void*), void*) { return EAGAIN; });
    EXPECT_EQ(start_export(), run_start::thread_failed);
    // Nothing ran: no file was asked for, and the generate button is back.
    EXPECT_EQ(front.save_dialogs, 0);
    EXPECT_EQ(space.phase(), export_phase::idle);
}

TEST_F(export_worker_test, command_line_export_runs_to_the_end) {
    simple_item("1001", {"img/m1.jpg"});
    item("1002", {{"picture", address("img/m2.jpg") + ";"},
                  {"prop_img", "1:2|" + address("img/sku1.jpg") + ";"}});
    // The command line's own workspace over the same data folder, with its ports.
    cli_ports cli;
    workspace command(cli.all());
    ASSERT_EQ(command.items().open(data.path), 1);
    command.list().append(space.list().rows());
    export_options chosen;
    chosen.sku_images = false;
    const std::string path = out.file("cli.csv");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cli_export_package(command, cli, path, chosen, export_rules());
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string boxes = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(package_titles(path), (std::vector<std::string>{"\"item 1001\"", "\"item 1002\""}));
    EXPECT_EQ(column("1002", "picture2"), tbi_name("img/m2.jpg") + ":1:0:|;");
    EXPECT_NE(printed.find(" 第 2/2 个宝贝 下载完成！\n"), std::string::npos) << printed;
    EXPECT_FALSE(cli.error_shown) << boxes;
    EXPECT_EQ(cli.items_written, 2);
    EXPECT_EQ(command.export_control_state().state(), export_state::idle);
    EXPECT_TRUE(front.log_lines.empty());  // nothing of it reached the window's ports
}

// What an export leaves behind, to compare two runs of the same list.
struct export_leftovers {
    std::vector<std::string> trace;  // the worker's visible calls, in order
    std::string package;
    std::map<std::string, std::string> files;  // the package folder
    std::vector<std::string> columns;          // picture2, description2, wireless_desc2 per item
};

TEST_F(export_worker_test, a_parallel_run_equals_a_one_connection_run) {
    // Pictures behind a slow server come first in the list, fast ones later: with several
    // connections they finish out of list order, and the worker must still act in list order. The
    // delay is long beside a fast fetch even on a loaded machine.
    vendor_service slow;
    ASSERT_EQ(slow.start(catalogue.path, {"--delay-ms", "400"}), 1);
    image("img/big2.jpg", 650, 41);
    image("desc/d2.jpg", 40, 42);
    const std::string d1 = at(slow, "desc/d1.gif"), d2 = address("desc/d2.jpg");
    item("1001", {{"picture", at(slow, "img/m1.jpg") + ";" + address("img/shared.jpg") + ";" +
                                  address("img/big.jpg") + ";"},
                  {"prop_img", "1627207:1|" + address("img/sku1.jpg") + ";1627207:2;"},
                  {"description", "<img src=\"" + d1 + "\">"},
                  {"wireless_desc", "<img>" + address("desc/w1.jpg") + "</img>"}});
    item("1002", {{"picture", address("img/m2.jpg") + ";" + address("img/shared.jpg") + ";" +
                                  address("img/m3.jpg") + ";"},
                  {"description", "<img src=\"" + d2 + "\"><img src=\"" + d1 + "\">"}});
    // A thumbnail address whose full-size picture is missing falls back to the thumbnail.
    image("img/thumb.jpg_60x60.jpg", 40, 43);
    item("1003", {{"picture", address("img/m4.jpg") + ";" + at(slow, "img/none.jpg") + ";" +
                                  address("img/m1.jpg") + ";" + address("img/none2.jpg") + ";" +
                                  address("img/thumb.jpg_60x60.jpg") + ";"}});
    add_row("1004", "no cache row");
    item("1005", {{"picture", address("img/m5.jpg") + ";" + address("img/shared.jpg?b") + ";" +
                                  address("img/big2.jpg") + ";" + address("img/m6.jpg") + ";"}});
    const char* ids[] = {"1001", "1002", "1003", "1005"};

    auto run = [&](int connections) {
        SCOPED_TRACE(connections);
        use_connections(connections);
        front.trace.clear();
        front.answers = {answer::no};
        EXPECT_EQ(run_export(), 1);
        export_leftovers outcome{
            front.trace, file_bytes(package()), files_below(package_dir()), {}};
        for (const char* id : ids)
            for (const char* name : {"picture2", "description2", "wireless_desc2"})
                outcome.columns.push_back(column(id, name));
        const std::string desc = package_dir() + "/desc/";
        const long long slow_done = written_at(desc + md5_lower(d1) + ".gif");
        const long long fast_done = written_at(desc + md5_lower(d2) + ".jpg");
        // The later item's fast picture was done before the earlier item's slow one.
        EXPECT_EQ(connections > 1, fast_done < slow_done) << slow_done << " " << fast_done;
        std::filesystem::remove_all(package_dir());
        std::filesystem::remove(package());
        return outcome;
    };
    const export_leftovers one = run(1);
    const export_leftovers six = run(6);

    EXPECT_EQ(six.trace, one.trace);
    EXPECT_EQ(six.package, one.package);
    EXPECT_EQ(six.files, one.files);
    EXPECT_EQ(six.columns, one.columns);
    // The run did what the comparison is about: retries, failures, a full-size fall-back, two
    // normalised pictures.
    auto count = [&](const char* text) {
        return std::count_if(one.trace.begin(), one.trace.end(),
                             [&](const std::string& e) { return e.find(text) != e.npos; });
    };
    EXPECT_EQ(count("重试一次"), 3);
    EXPECT_EQ(count("原图下载失败"), 1);
    EXPECT_EQ(one.files.size(), 16u);  // 13 main and SKU pictures, 3 description pictures
    EXPECT_NE(std::find(one.trace.begin(), one.trace.end(), "status 3 完成"), one.trace.end());
}

TEST_F(export_worker_test, pictures_the_image_library_shrinks_at_once_come_out_as_one_by_one) {
    // The image library optimises a JPEG's tables only while its memory budget has room for the
    // picture beside every other picture it holds. With a budget that fits one of these pictures
    // but not two, pictures it shrinks side by side must still come out as in a serial run.
    // (EXIF blocks keep them off the JPEG shortcut, which does not use the library's budget.)
    const std::string exif = segment_bytes(0xe1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\0", 16));
    std::string picture;
    for (unsigned k = 1; k <= 8; k++) {
        const std::string jpeg = noise_jpeg(650, 60 + k);
        const std::string name = "img/exif" + std::to_string(k) + ".jpg";
        put_file_bytes(catalogue.file("www/" + name), jpeg.substr(0, 2) + exif + jpeg.substr(2));
        picture += address(name) + ";";
    }
    item("1001", {{"picture", picture}});
    // 650 x 650 pixels: 3.38 MB of the library's pixels and 1.27 MB of samples to encode; two
    // pictures' pixels fit in the budget, but not with the samples.
    const MagickSizeType budget = MagickGetResourceLimit(MemoryResource);
    MagickSetResourceLimit(MemoryResource, 7500000);
    auto run = [&](int connections) {
        use_connections(connections);
        front.answers = {answer::no};
        EXPECT_EQ(run_export(), 1);
        std::map<std::string, std::string> files = files_below(package_dir());
        std::filesystem::remove_all(package_dir());
        std::filesystem::remove(package());
        return files;
    };
    const std::map<std::string, std::string> one = run(1), six = run(6);
    MagickSetResourceLimit(MemoryResource, budget);
    EXPECT_EQ(one.size(), 8u);
    EXPECT_TRUE(one == six);
}

TEST_F(export_worker_test, pause_holds_the_download_pool) {
    // Description pictures only: nothing for the normalising threads, so the threads held at the
    // gate are the three connections.
    vendor_service slow;
    ASSERT_EQ(slow.start(catalogue.path, {"--delay-ms", "20"}), 1);
    for (int i = 1; i <= 6; i++) image("desc/p" + std::to_string(i) + ".jpg", 40, 50 + i);
    for (int i = 1; i <= 6; i++) {
        const std::string id = std::to_string(1000 + i);
        std::string description;
        for (int k = 1; k <= 6; k++)
            description +=
                "<img src=\"" + at(slow, "desc/p" + std::to_string(k) + ".jpg?i=" + id) + "\">";
        item(id.c_str(), {{"description", description}});
    }
    use_connections(3);
    front.on_log = [&](const std::string& line) {
        if (line == "正在下载第:1/6 个宝贝 描述图片 1/6") space.pause_or_resume();
    };
    front.answers = {answer::no};
    const int threads_before = thread_count();
    (void)start_export();
    wait_until_held();

    // Each connection ends the picture in hand and holds before the next.
    EXPECT_TRUE(wait_until([&] { return control().pool_holding() == 3; },
                           "each of the 3 connections to hold"));
    const size_t held = files_below(package_dir()).size();
    EXPECT_LT(held, 36u);
    EXPECT_EQ(control().pool_holding(), 3);
    EXPECT_EQ(files_below(package_dir()).size(), held);
    front.on_log = nullptr;
    space.pause_or_resume();
    join();

    EXPECT_EQ(package_titles(package()).size(), 6u);
    EXPECT_EQ(files_below(package_dir()).size(), 36u);
    EXPECT_EQ(control().pool_holding(), 0);
    EXPECT_EQ(thread_count(), threads_before);
    expect_idle();
}

TEST_F(export_worker_test, stop_drops_the_pictures_fetched_ahead) {
    vendor_service slow;
    ASSERT_EQ(slow.start(catalogue.path, {"--delay-ms", "30"}), 1);
    const std::vector<std::vector<const char*>> items = {{"img/m1.jpg", "img/m2.jpg"},
                                                         {"img/m3.jpg", "img/m4.jpg"},
                                                         {"img/big.jpg", "img/m5.jpg"},
                                                         {"img/m6.jpg", "img/m7.jpg"},
                                                         {"img/m8.jpg"}};
    for (size_t i = 0; i < items.size(); i++) {
        std::string picture;
        for (const char* name : items[i]) picture += at(slow, name) + ";";
        item(std::to_string(1001 + i).c_str(), {{"picture", picture}});
    }
    // Item 1 finished, and the picture in hand when the stop came: what a one-at-a-time run keeps.
    std::set<std::string> kept;
    for (const char* name : {"img/m1.jpg", "img/m2.jpg", "img/m3.jpg"})
        kept.insert(md5_lower(at(slow, name) + "---abc") + ".tbi");

    for (int connections : {1, 6}) {
        SCOPED_TRACE(connections);
        use_connections(connections);
        std::filesystem::remove_all(package_dir());
        std::filesystem::remove(package());
        size_t ahead_at_stop = 0;
        front.on_log = [&](const std::string& line) {
            if (line != "正在下载第:2/5 个宝贝 宝贝主图 1/2") return;
            // Let the connections run ahead, so that the stop finds pictures done and in flight.
            if (connections > 1) eventually([&] { return files_below(package_dir()).size() > 4; });
            ahead_at_stop = files_below(package_dir()).size();
            space.stop_export();
        };
        front.answers = {answer::yes, answer::no};
        const int threads_before = thread_count();

        ASSERT_EQ(run_export(), 1);

        EXPECT_EQ(thread_count(), threads_before);  // nothing still running to write a file
        std::set<std::string> left;
        for (const auto& [name, bytes] : files_below(package_dir())) left.insert(name);
        EXPECT_EQ(left, kept);
        if (connections > 1) {
            EXPECT_GT(ahead_at_stop, kept.size());
        }
        EXPECT_EQ(package_titles(package()), std::vector<std::string>{"\"item 1001\""});
        expect_idle();
    }
}

TEST_F(export_worker_test, a_picture_shared_by_items_is_fetched_once) {
    // The only answer the shared server has: a second request would fail and be logged.
    const std::string jpeg = noise_jpeg(40, 60);
    scripted_server shared;
    shared.add("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" +
               jpeg);
    const std::string picture = shared.base() + "/shared.jpg";
    // More items than two connections read ahead: later items meet the picture after it was
    // stored as well as while it is being fetched.
    constexpr int ITEMS = 20;
    for (int i = 1; i <= ITEMS; i++)
        item(std::to_string(1000 + i).c_str(),
             {{"picture", address("img/m1.jpg?i=" + std::to_string(i)) + ";" + picture + ";"}});
    use_connections(2);
    front.answers = {answer::no};

    ASSERT_EQ(run_export(), 1);

    EXPECT_EQ(shared.requests().size(), 1u);
    EXPECT_EQ(front.logged_prefix("下载失败"), 0);
    const std::string digest = md5_lower(picture + "---abc");
    for (int i = 1; i <= ITEMS; i++)
        EXPECT_NE(column(std::to_string(1000 + i).c_str(), "picture2").find(digest + ":1:1:|;"),
                  std::string::npos);
    EXPECT_EQ(package_titles(package()).size(), static_cast<size_t>(ITEMS));
}

}  // namespace

namespace {

TEST_F(export_worker_test, full_size_pictures_fall_back_to_the_address_as_given) {
    // full.jpg exists at full size only; thumb.jpg only as its thumbnail.
    image("img/full.jpg", 40, 31);
    const std::string thumbnail = noise_jpeg(20, 32);
    put_file_bytes(catalogue.file("www/img/thumb.jpg_60x60.jpg"), thumbnail);
    simple_item("1001", {"img/full.jpg_60x60.jpg", "img/thumb.jpg_60x60.jpg"});

    ASSERT_EQ(run_export(), 1);

    EXPECT_EQ(front.log_utf8().at(0), "导出规则: 价格 不变; 标题 不变; 库存 不变; 图片 下载原图");
    // Named after the addresses as given, holding the full size where there is one.
    const std::string full = package_dir() + "/" + tbi_name("img/full.jpg_60x60.jpg") + ".tbi";
    const std::string thumb = package_dir() + "/" + tbi_name("img/thumb.jpg_60x60.jpg") + ".tbi";
    EXPECT_EQ(file_bytes(full), file_bytes(catalogue.file("www/img/full.jpg")));
    EXPECT_EQ(file_bytes(thumb), thumbnail);
    // The full-size thumb.jpg is missing: its attempt is logged, then the address as given.
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("img/thumb.jpg") + "(useKeepAlive:1)"), 1);
    EXPECT_EQ(
        front.logged_prefix("原图下载失败，改为下载原地址：" + address("img/thumb.jpg_60x60.jpg")),
        1);
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("img/thumb.jpg_60x60.jpg")), 0);
    EXPECT_EQ(front.logged_prefix("原图下载失败"), 1);
    EXPECT_EQ(column("1001", "picture2"), tbi_name("img/full.jpg_60x60.jpg") + ":1:0:|;" +
                                              tbi_name("img/thumb.jpg_60x60.jpg") + ":1:1:|;");

    // Thumbnails kept: the addresses are fetched as given, and the missing thumbnail fails.
    app_settings values = settings();
    values.full_size_pictures = "0";
    values.price_factor = "1.2";
    settings_set(values);
    front.save_path = out.file("thumbnails");
    front.log_lines.clear();
    ASSERT_EQ(run_export(), 1);
    EXPECT_EQ(front.log_utf8().at(0),
              "导出规则: 价格 ×1.20 +0.00; 标题 不变; 库存 不变; 图片 按原地址");
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("img/full.jpg_60x60.jpg") + "，"), 1);
    EXPECT_EQ(front.logged_prefix("下载失败：" + address("img/full.jpg") + "("), 0);
    EXPECT_EQ(front.logged_prefix("原图下载失败"), 0);
    EXPECT_EQ(file_bytes(out.file("thumbnails/") + tbi_name("img/thumb.jpg_60x60.jpg") + ".tbi"),
              thumbnail);
}

}  // namespace
