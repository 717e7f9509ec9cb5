#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> reports;
void collect(const char* line) {
    reports.emplace_back(line);
}

// Points the search at temporary folders and restores everything afterwards.
struct settings_env {
    temp_dir program, config;
    std::string old_app_dir = app_dir();
    const char* names[2] = {"BAOBEI_SETTINGS", "XDG_CONFIG_HOME"};
    std::string saved[2];
    bool had[2];
    settings_env() {
        for (int i = 0; i < 2; i++) {
            const char* v = getenv(names[i]);
            had[i] = v != nullptr;
            if (v) saved[i] = v;
        }
        unsetenv("BAOBEI_SETTINGS");
        setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
        set_app_dir(program.path.c_str());
        reports.clear();
    }
    ~settings_env() {
        for (int i = 0; i < 2; i++) {
            if (had[i])
                setenv(names[i], saved[i].c_str(), 1);
            else
                unsetenv(names[i]);
        }
        set_app_dir(old_app_dir.c_str());
        settings_set(settings_defaults());
    }
    int load_text(const std::string& text) {
        setenv("BAOBEI_SETTINGS", program.write("named.conf", text).c_str(), 1);
        return settings_load(collect);
    }
};

std::string format_item(const app_settings& s) {
    char url[512];
    snprintf(url, sizeof url, s.ITEM_DATA_URL_TEMPLATE.c_str(), 2, "c", "acc", "123", 7);
    return url;
}

TEST(settings_defaults, address_the_reference_service) {
    app_settings s = settings_defaults();
    EXPECT_EQ(format_item(s), "http://127.0.0.1:8765/item?r=2&code=c&account=acc&id=123&n=7");
    char url[512];
    snprintf(url, sizeof url, s.STARTUP_URL_TEMPLATE.c_str(), APP_VERSION, "c", "acc");
    EXPECT_STREQ(url, "http://127.0.0.1:8765/startup?v=3.2&code=c&account=acc");
    snprintf(url, sizeof url, s.harvest_rules_address.c_str(), APP_VERSION, "c", "acc");
    EXPECT_STREQ(url, "http://127.0.0.1:8765/rules?v=3.2&code=c&account=acc");
    EXPECT_EQ(s.REDIRECT_PAGE, "http://127.0.0.1:8765/r.asp");
    EXPECT_EQ(s.DESC_SKIP_SUFFIXES,
              (std::vector<std::string>{".tbcdn.cn/", ".alipay.com/", ".mmstat.com/"}));
    EXPECT_EQ(s.service_code, "");
    EXPECT_EQ(s.service_account, "");
    EXPECT_EQ(s.PACKAGE_WINDOWS_FOLDER, "");  // descriptions name the files on drive Z:
    EXPECT_EQ(settings().ITEM_DATA_URL_TEMPLATE, s.ITEM_DATA_URL_TEMPLATE);  // in force at start
}

TEST(template_matches, table) {
    const struct {
        const char* format;
        const char* expected;
        int result;
    } cases[] = {
        {"http://h/item?r=%d&c=%s&a=%s&id=%s&n=%d", "dsssd", 1},
        {"http://h/s?v=%0.1f&c=%s&a=%s", "fss", 1},
        {"http://h/s?v=%g&c=%-5s&a=%s&pct=100%%", "fss", 1},
        {"http://h/item?id=%s&r=%d&c=%s&a=%s&n=%d", "dsssd", 0},    // reordered
        {"http://h/item?r=%d&c=%s&a=%s&id=%s", "dsssd", 0},         // one missing
        {"http://h/item?r=%d&c=%s&a=%s&id=%s&n=%d%s", "dsssd", 0},  // one too many
        {"http://h/s?v=%0.1f&c=%s&a=%n", "fss", 0},                 // writes memory
        {"http://h/s?v=%0.1f&c=%s&a=%*s", "fss", 0},                // '*' takes an argument
        {"http://h/s?v=%0.1f&c=%s&a=%ls", "fss", 0},                // length modifier
        {"http://h/s?v=%1$f&c=%s&a=%s", "fss", 0},                  // positional
        {"http://h/s?v=%d&c=%s&a=%s", "fss", 0},                    // int where a double goes
        {"http://h/s?v=%0.1f&c=%s&a=%s%", "fss", 0},                // dangling percent
        {"no conversions", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(template_matches(c.format, c.expected), c.result) << c.format;
}

TEST(settings_load, reads_keys_over_defaults_and_reports_problems_once) {
    settings_env env;
    EXPECT_EQ(env.load_text("# vendor service\n"
                            "\n"
                            "  service_code = SECRET-CODE  \n"
                            "service_account=shop owner\n"
                            "MARKET_ITEM_HOST = item.example.test\n"
                            "PACKAGE_WINDOWS_FOLDER = D:\\数据包\n"
                            "DESC_SKIP_SUFFIXES = .a.test/, .b.test/ ,.c.test/\n"
                            "this line is broken SECRET-CODE\n"
                            "colour = blue\n"
                            "colour = red\n"
                            "ITEM_DATA_URL_TEMPLATE = http://x/item?id=%s&r=%d\n"
                            "STARTUP_URL_TEMPLATE = http://x/s?v=%0.1f&c=%s&a=%s\n"),
              1);
    const app_settings& s = settings();
    EXPECT_EQ(s.service_code, "SECRET-CODE");
    EXPECT_EQ(s.service_account, "shop owner");
    EXPECT_EQ(s.MARKET_ITEM_HOST, "item.example.test");
    EXPECT_EQ(s.PACKAGE_WINDOWS_FOLDER, "D:\\数据包");
    EXPECT_EQ(s.DESC_SKIP_SUFFIXES, (std::vector<std::string>{".a.test/", ".b.test/", ".c.test/"}));
    EXPECT_EQ(s.STARTUP_URL_TEMPLATE, "http://x/s?v=%0.1f&c=%s&a=%s");
    EXPECT_EQ(s.ITEM_DATA_URL_TEMPLATE, settings_defaults().ITEM_DATA_URL_TEMPLATE);
    EXPECT_EQ(s.MALL_ITEM_HOST, "detail.tmall.com");  // untouched keys keep their defaults

    ASSERT_EQ(reports.size(), 3u);  // broken line, unknown key (once), bad template
    EXPECT_NE(reports[0].find(":8: "), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("colour"), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("ITEM_DATA_URL_TEMPLATE"), std::string::npos) << reports[2];
    EXPECT_NE(reports[2].find("%d %s %s %s %d"), std::string::npos) << reports[2];
    for (const std::string& line : reports) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST(settings_load, later_load_starts_from_defaults) {
    settings_env env;
    ASSERT_EQ(env.load_text("MALL_LABEL = first\n"), 1);
    ASSERT_EQ(env.load_text("MARKET_ITEM_HOST = second\n"), 1);
    EXPECT_EQ(settings().MALL_LABEL, "tmall");
    EXPECT_EQ(settings().MARKET_ITEM_HOST, "second");
}

TEST(settings_load, search_order) {
    settings_env env;
    EXPECT_EQ(settings_load(collect), 0);  // nothing anywhere: defaults
    EXPECT_TRUE(reports.empty());

    env.config.write("baobei-copy", "");  // a file where the folder should be: still none
    EXPECT_EQ(settings_load(collect), 0);
    remove(env.config.file("baobei-copy").c_str());

    std::string folder = env.config.file("baobei-copy");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    env.config.write("baobei-copy/baobei.conf", "MALL_LABEL = from-config\n");
    EXPECT_EQ(settings_load(collect), 1);
    EXPECT_EQ(settings().MALL_LABEL, "from-config");

    env.program.write("baobei.conf", "MALL_LABEL = beside-program\n");
    EXPECT_EQ(settings_load(collect), 1);
    EXPECT_EQ(settings().MALL_LABEL, "beside-program");

    std::string named = env.program.write("other.conf", "MALL_LABEL = named\n");
    setenv("BAOBEI_SETTINGS", named.c_str(), 1);
    EXPECT_EQ(settings_load(collect), 1);
    EXPECT_EQ(settings().MALL_LABEL, "named");
}

TEST(settings_load, unreadable_file_reports_and_keeps_defaults) {
    settings_env env;
    settings_set(settings_defaults());
    setenv("BAOBEI_SETTINGS", env.program.path.c_str(), 1);  // a folder, not a file
    EXPECT_EQ(settings_load(collect), -1);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(settings().MALL_LABEL, "tmall");
}

}  // namespace
