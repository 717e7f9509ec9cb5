#include "app/startup.h"

#include <iconv.h>
#include <limits.h>
#include <unistd.h>

#include "app/data_dir.h"
#include "app/instance_lock.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "common/shared_state.h"
#include "model/export_rules.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "store/store.h"
#include "util/digest.h"
#include "util/gbk.h"
#include "util/log_file.h"
#include "workspace/workspace.h"

namespace {

// Settings lines reported while settings_load runs.
std::vector<std::string>* g_settings_lines = nullptr;

void collect_settings_line(const char* utf8_line) {
    if (g_settings_lines && utf8_line) g_settings_lines->emplace_back(utf8_line);
}

// Fatal start-up box, the unpacking help page; the program is to end with -1.
int fail_with_help(const ports& to_user, const char* utf8_text) {
    (void)to_user.prompt->ask(notice("提示", box_icon::error, gbk_from_utf8(utf8_text)));
    if (to_user.shell) to_user.shell->open_address(settings().UNPACK_HELP_PAGE);
    return -1;
}

}  // namespace

std::string program_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    return std::string(path, static_cast<size_t>(n));
}

std::string app_dir_of(const std::string& program) {
    size_t slash = program.rfind('/');
    if (program.empty() || slash == std::string::npos) {
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    }
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

int is_archive_temp_dir(const char* dir) {
    std::string path = dir ? dir : "";
    if (path.find('$') == std::string::npos) return 0;
    return path.find("/Temp/") != std::string::npos || path.find("/tmp/") != std::string::npos;
}

int converter_available() {
    iconv_t converter = iconv_open("utf-8", "gbk");
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv_close(converter);
    return 1;
}

void start_libraries() {
    socket_pool_init();  // also keeps a closed peer from ending the process with SIGPIPE
    ssl_socket_pool_init();
}

void apply_network_settings() {
    const app_settings& s = settings();
    tcp_set_vendor_fallback(s.VENDOR_DOMAIN_SUFFIX.c_str(), s.VENDOR_FALLBACK_IPV4.c_str());
}

int startup_prepare(workspace& space, const ports& to_user, startup_report* report) {
    set_app_dir(app_dir_of(program_path()).c_str());

    g_settings_lines = &report->log_lines;
    (void)settings_load(collect_settings_line);  // a broken file is reported; defaults stay
    g_settings_lines = nullptr;
    export_settings chosen;
    (void)export_settings_from(settings(), &chosen, &report->log_lines);
    apply_network_settings();

    if (is_archive_temp_dir(app_dir()))
        return fail_with_help(to_user,
                              "请先对澜星淘宝宝贝复制工具压缩包进行解压缩后再启动软件。\n\n"
                              "点击[确定]按钮，查看正确的解压缩方式。");
    if (!converter_available())
        return fail_with_help(
            to_user,
            "找不到 libiconv-2.dll 文件，可能是没有对下载的软件进行正确的解压缩。\n\n"
            "点击[确定]按钮，查看正确的解压缩方式。");
    // Before the move to the program's folder: a relative data folder names one below the
    // folder the program was started in.
    report->data_dir = data_folder();
    if (report->lock) {
        std::string error;
        const int locked = report->lock->take(report->data_dir, &error);
        if (locked == 0) return 0;
        // Without a lock file the program still runs, as it did before there was one.
        if (locked < 0) report->log_lines.push_back("无法锁定数据文件夹：" + error);
    }
    if (chdir(app_dir()) != 0) report->log_lines.emplace_back("chdir() error!");

    start_libraries();

    std::string note, failure;
    const int opened = space.items().open(report->data_dir, &failure, &note);
    if (opened != 1) {
        (void)to_user.prompt->ask(notice("错误", box_icon::error, gbk_from_utf8(failure.c_str())));
        if (opened < 0) return -1;
    }
    if (!note.empty()) report->log_lines.push_back(note);
    // A data folder that takes sql.db takes the log folder too; without one the lines are shown.
    (void)log_file_start(report->data_dir);
    report->log_lines.push_back("宝贝缓存文件夹：" + report->data_dir);
    seed_random();
    return 1;
}
