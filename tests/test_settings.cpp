/*
 * Checks how the settings file is found, read, refused and rewritten, and how address templates
 * are checked and filled. Settings, the program folder, environment variables and the collected
 * reports are shared by the whole process, so a test that changes them first makes a settings_env,
 * which redirects the search to temporary folders and undoes that at its end. Most loading tests
 * pass a text through load_text to settings_load, then compare settings() and the reports. A load
 * answers 1 when a file was read, 0 when none was found and -1 when the file was refused. The
 * saving tests compare the file's exact bytes and, where it matters, load it again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/service_address.h"
#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "support/export_fixture.h"
#include "support/step_probe.h"
#include "support/temp_dir.h"

namespace {

// The callback is a plain function with no place for state of its own, so the lines land here.
// They pile up over several loads in one test; a test that counts them after a later load clears
// them first.
std::vector<std::string> reports;
void collect(const char* line) {
    reports.emplace_back(line);
}

// Points the search at temporary folders and restores everything afterwards.
struct settings_env {
    // Members are destroyed after the destructor's body has run, so the environment and the
    // program folder point elsewhere again before these two folders go.
    temp_dir program, config;
    // Read while the members are initialized, which is before the constructor's body sets the
    // temporary program folder.
    std::string old_app_dir = app_dir();
    const char* names[2] = {"BAOBEI_SETTINGS", "XDG_CONFIG_HOME"};
    std::string saved[2];
    // Tells a variable that was unset from one set to an empty text; the saved text is empty for
    // both, but the first must be unset again and the second set.
    bool had[2];
    settings_env() {
        for (int i = 0; i < 2; i++) {
            const char* v = getenv(names[i]);
            had[i] = v != nullptr;
            if (v) saved[i] = v;
        }
        // A file named by this variable wins over the two folders, so one inherited from the
        // caller's shell would decide every test.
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
        // The values in force outlive the test, and the check of the defaults at start holds only
        // if each test that loads something puts them back.
        settings_set(settings_defaults());
    }
    // Writes the text beside the program under a name the search does not look for, and names it
    // through the variable. Each call overwrites the same file, and the reports of earlier calls
    // stay.
    int load_text(const std::string& text) {
        setenv("BAOBEI_SETTINGS", program.write("named.conf", text).c_str(), 1);
        return settings_load(collect);
    }
};

// Fills the item template as a caller would: an int, three texts and an int, in that order. The
// template is no literal, so the compiler cannot check these types; they must agree with the
// "dsssd" the templates are matched against.
std::string format_item(const app_settings& s) {
    char url[512];
    snprintf(url, sizeof url, s.ITEM_DATA_URL_TEMPLATE.c_str(), 2, "c", "acc", "123", 7);
    return url;
}

// The defaults are filled with real arguments rather than compared as templates, so a wrong order
// or a wrong conversion shows in the address. The version goes in as a double and must come out as
// 3.2.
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
    // Holds only while no earlier test in this process has left other settings in force.
    EXPECT_EQ(settings().ITEM_DATA_URL_TEMPLATE, s.ITEM_DATA_URL_TEMPLATE);  // in force at start
}

// The second text has one letter for each argument the program passes: d for an int, s for a text,
// f for a double. A template matches only when its conversions ask for just these, in this order,
// because printf reads its arguments by what the format says. "%%" takes no argument and so counts
// for nothing, while flags, widths and precisions are allowed within two digits.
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
        // Dangling where a double is wanted; a second terminator stops a reader that runs past
        // the first, so that it tells instead of reading on into other texts.
        {"http://h/s?c=%s&a=%s&v=%\0", "ssf", 0},
        {"http://h/s?c=%s&a=%s&v=%0.\0", "ssf", 0},
        {"no conversions", "", 1},
        // Widths and precisions of two digits at most: "%999999999d" would build a 1 GB address.
        {"http://h/s?v=%99.99f&c=%-99s&a=%05s", "fss", 1},
        {"http://h/s?v=%100f&c=%s&a=%s", "fss", 0},
        {"http://h/s?v=%.100f&c=%s&a=%s", "fss", 0},
        {"http://h/item?r=%999999999d&c=%s&a=%s&id=%s&n=%d", "dsssd", 0},
        {"http://h/s?v=%0.1f&c=%s&a=%0100s", "fss", 0},  // a flag, then three digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(template_matches(c.format, c.expected), c.result) << c.format;
}

// A filled address longer than REQUEST_ADDRESS_MAX is never requested; the log's form of it
// never holds the access code.
TEST(fill_service_address, bounds_the_address_and_hides_the_code) {
    settings_env env;
    app_settings values = settings_defaults();
    values.service_code = "SECRET";
    const std::string format = "http://h/%0.1f?c=%s&a=%s";
    // The length of everything but the account, with the version and the code filled in. An
    // account of REQUEST_ADDRESS_MAX less this length, all letters that need no encoding, gives an
    // address of exactly the limit.
    const size_t fixed = std::string("http://h/3.2?c=SECRET&a=").size();
    // With 0 the address is just at the limit and is accepted; with 1 it is one byte longer and is
    // refused.
    for (size_t extra : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(extra);
        values.service_account = std::string(REQUEST_ADDRESS_MAX - fixed + extra, 'a');
        settings_set(values);
        // Starts with a text in it, so that the size of 0 checked below shows a refused fill
        // empties the result instead of leaving the old one.
        std::string address = "old";
        EXPECT_EQ(fill_service_address(format, values.service_code, &address),
                  extra ? address_fill::too_long : address_fill::ok);
        EXPECT_EQ(address.size(), extra ? 0 : REQUEST_ADDRESS_MAX);
        EXPECT_EQ(service_request_address(format).size(), extra ? 0 : REQUEST_ADDRESS_MAX);
    }
    // Encoding triples a byte that is no letter: the bound counts the encoded address.
    values.service_account = std::string(REQUEST_ADDRESS_MAX / 3, '/');
    // A slash becomes three bytes, so a third of the limit in slashes nearly fills it alone, and
    // the fixed part carries it over, though the raw account would have fitted easily.
    settings_set(values);
    EXPECT_EQ(service_request_address(format), "");

    values.service_account = "shop owner";
    settings_set(values);
    // In the account a space is encoded as a plus sign.
    EXPECT_EQ(service_request_address(format), "http://h/3.2?c=SECRET&a=shop+owner");
    EXPECT_EQ(service_address_shown(format), "http://h/3.2?c=***&a=shop+owner");
    std::string address;
    // The version is a double, so a template that asks for an int there is turned down before
    // anything is formatted.
    EXPECT_EQ(fill_service_address("http://h/%d", "", &address), address_fill::bad_template);
    values.service_code = "";
    settings_set(values);
    // Without a code there is nothing to hide, and the log shows the gap instead of stars that
    // would suggest a code was set.
    EXPECT_EQ(service_address_shown(format), "http://h/3.2?c=&a=shop+owner");
}

// The scheme counts in either case, and an address beginning with two slashes is a web address
// though it looks like an absolute path. An empty value names no file.
TEST(names_local_file, anything_but_a_web_address) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h/rules?v=%0.1f", false},
        {"HTTPS://h/rules", false},
        {"//h/rules", false},
        {"/usr/share/rules.txt", true},
        {"rules.txt", true},
        {"./my rules.txt", true},
        {"", false},
    };
    for (const auto& [value, local] : cases) EXPECT_EQ(names_local_file(value), local) << value;
    // An absolute path stays as it is; a relative one is taken from the folder given, not from the
    // folder the process was started in.
    EXPECT_EQ(local_file_path("/etc/r.txt", "/opt/bin"), "/etc/r.txt");
    EXPECT_EQ(local_file_path("r.txt", "/opt/bin"), "/opt/bin/r.txt");
}

TEST(settings_load, a_startup_template_may_be_empty_and_the_rules_a_file) {
    settings_env env;
    ASSERT_EQ(env.load_text("STARTUP_URL_TEMPLATE =\n"
                            "harvest_rules_address = /opt/baobei/baobei-rules.txt\n"
                            "ITEM_DATA_URL_TEMPLATE =\n"),
              1);
    EXPECT_EQ(settings().STARTUP_URL_TEMPLATE, "");
    EXPECT_EQ(settings().harvest_rules_address, "/opt/baobei/baobei-rules.txt");
    EXPECT_EQ(settings().ITEM_DATA_URL_TEMPLATE, settings_defaults().ITEM_DATA_URL_TEMPLATE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(":3: ITEM_DATA_URL_TEMPLATE"), std::string::npos) << reports[0];

    ASSERT_EQ(env.load_text("harvest_rules_address =\n"), 1);
    // The rules address may not be emptied: the compiled-in one comes back, not the file path of
    // the load before.
    EXPECT_EQ(settings().harvest_rules_address, settings_defaults().harvest_rules_address);
}

// The folder goes into every description picture's src="...".
TEST(settings_load, a_windows_folder_with_a_quote_or_a_control_byte_is_refused) {
    settings_env env;
    // A quote would end the src attribute early, and the others are control bytes, 0x7f among
    // them. No letter follows \x01 here, since a b after it would be read as part of the hex
    // number.
    for (const char* value : {"D:\\a\"b", "D:\\a\tb", "D:\\a\rb", "D:\\a\x01", "D:\\\x7f"}) {
        SCOPED_TRACE(value);
        reports.clear();
        ASSERT_EQ(
            env.load_text(std::string("MALL_LABEL = x\nPACKAGE_WINDOWS_FOLDER = ") + value + "\n"),
            1);
        EXPECT_EQ(settings().PACKAGE_WINDOWS_FOLDER, "");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(":2: PACKAGE_WINDOWS_FOLDER holds a quote"), std::string::npos)
            << reports[0];
    }
    reports.clear();
    ASSERT_EQ(env.load_text("PACKAGE_WINDOWS_FOLDER = D:\\My packages\\2024 (新)\n"), 1);
    // Spaces, brackets and bytes above 0x7f are kept as written; a check that took the bytes of
    // Chinese text for control bytes would fail here.
    EXPECT_EQ(settings().PACKAGE_WINDOWS_FOLDER, "D:\\My packages\\2024 (新)");
    EXPECT_TRUE(reports.empty());
}

// Notepad's "UTF-8" begins the file with a mark, which is no part of the first key.
TEST(settings_load, a_utf8_mark_is_skipped) {
    settings_env env;
    // Both lines end as Windows writes them, and the carriage returns must not become part of the
    // values.
    ASSERT_EQ(env.load_text("\xEF\xBB\xBFMALL_LABEL = marked\r\nMARKET_ITEM_HOST = h.test\r\n"), 1);
    EXPECT_EQ(settings().MALL_LABEL, "marked");
    EXPECT_EQ(settings().MARKET_ITEM_HOST, "h.test");
    EXPECT_TRUE(reports.empty());
    // Only before the first line.
    ASSERT_EQ(env.load_text("MALL_LABEL = a\n\xEF\xBB\xBFMARKET_ITEM_HOST = h.test\n"), 1);
    // On a later line the mark stays part of the key, which is then unknown: the host keeps its
    // default and the line is reported.
    EXPECT_EQ(settings().MARKET_ITEM_HOST, settings_defaults().MARKET_ITEM_HOST);
    EXPECT_EQ(reports.size(), 1u);
}

// The file and its lines are bounded at the limits themselves: a file of SETTINGS_FILE_MAX
// bytes is read, one byte more is not; a line of SETTINGS_LINE_MAX bytes is read, a longer one
// is refused by its number and the lines after it still count.
TEST(settings_load, the_file_and_its_lines_are_bounded) {
    settings_env env;
    // The key with its equals sign and spaces takes 15 bytes, so the line is exactly
    // SETTINGS_LINE_MAX long. The line end after it does not count.
    const std::string at_line_limit = "title_suffix = " + std::string(SETTINGS_LINE_MAX - 15, 'x');
    ASSERT_EQ(env.load_text(at_line_limit + "\n"), 1);
    EXPECT_EQ(settings().title_suffix.size(), SETTINGS_LINE_MAX - 15);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(env.load_text("MALL_LABEL = a\n" + at_line_limit + "x\nMARKET_ITEM_HOST = h.test\n"),
              1);
    // The long line is dropped whole rather than cut, so the suffix is back at its empty default
    // and not a shortened row of x.
    EXPECT_EQ(settings().title_suffix, "");
    EXPECT_EQ(settings().MARKET_ITEM_HOST, "h.test");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(":2: longer than 65536 bytes"), std::string::npos) << reports[0];

    // Comment lines make up the rest of the file.
    std::string file = "MALL_LABEL = full\n";
    // Each round adds a comment line of 1002 bytes, the last one cut to end at the limit. Any cut
    // still begins with #, so the filling stays a comment. After the first line's 18 bytes, 1046
    // whole lines fit and 466 bytes of another end the file.
    while (file.size() < SETTINGS_FILE_MAX) {
        std::string line = "#" + std::string(1000, 'c') + "\n";
        file += line.substr(0, std::min(line.size(), SETTINGS_FILE_MAX - file.size()));
    }
    reports.clear();
    ASSERT_EQ(env.load_text(file), 1);
    EXPECT_EQ(settings().MALL_LABEL, "full");
    // Takes "full" out of force again, so that the check after the refused load shows nothing of
    // the oversized file was used, not even its valid first line.
    settings_set(settings_defaults());
    // One more byte only lengthens the last comment, so nothing but the size can be the reason for
    // the refusal.
    ASSERT_EQ(env.load_text(file + "#"), -1);
    EXPECT_EQ(settings().MALL_LABEL, settings_defaults().MALL_LABEL);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("larger than 1048576 bytes"), std::string::npos) << reports[0];
}

// A device that never ends and a FIFO nobody writes are refused at once, named or found beside
// the program, without reading from them.
TEST(settings_load, only_a_regular_file_is_read_and_nothing_waits) {
    settings_env env;
    const std::string fifo = env.program.file("baobei.conf");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The empty entry stands for no named file: the variable is unset, and the search comes upon
    // the FIFO by its usual name in the program folder.
    for (const char* named : {"/dev/zero", "/dev/urandom", fifo.c_str(), ""}) {
        SCOPED_TRACE(named);
        reports.clear();
        if (*named)
            setenv("BAOBEI_SETTINGS", named, 1);
        else
            unsetenv("BAOBEI_SETTINGS");  // the FIFO beside the program is found
        // Loads on another thread, so that a load that blocks shows as a wait run out instead of
        // hanging the whole test program.
        auto load = std::async(std::launch::async, [] { return settings_load(collect); });
        // The future of std::async waits for its thread when it is destroyed, so leaving the test
        // with the load still blocked would hang after all.
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go, so that the test can end.
            int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // Opened without blocking, the write end succeeds only when a reader is there, and
            // otherwise gives -1. Closing it at once lets the reader see the end of the file.
            if (writer >= 0) close(writer);
            FAIL() << "settings_load still waiting on " << (*named ? named : fifo.c_str())
                   << " after 10 s";
        }
        EXPECT_EQ(load.get(), -1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("not a regular file"), std::string::npos) << reports[0];
    }
}

TEST(settings_load, reads_keys_over_defaults_and_reports_problems_once) {
    settings_env env;
    // Mixes good lines with four bad ones: text without an equals sign, an unknown key twice, and
    // a template with its conversions in the wrong order. Comments and blank lines count, which
    // makes the broken line the eighth.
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
    // Blanks around the commas are no part of the list's items.
    EXPECT_EQ(s.DESC_SKIP_SUFFIXES, (std::vector<std::string>{".a.test/", ".b.test/", ".c.test/"}));
    EXPECT_EQ(s.STARTUP_URL_TEMPLATE, "http://x/s?v=%0.1f&c=%s&a=%s");
    EXPECT_EQ(s.ITEM_DATA_URL_TEMPLATE, settings_defaults().ITEM_DATA_URL_TEMPLATE);
    EXPECT_EQ(s.MALL_ITEM_HOST, "detail.tmall.com");  // untouched keys keep their defaults

    ASSERT_EQ(reports.size(), 3u);  // broken line, unknown key (once), bad template
    EXPECT_NE(reports[0].find(":8: "), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("colour"), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("ITEM_DATA_URL_TEMPLATE"), std::string::npos) << reports[2];
    // The report on a template spells out the conversions it must have, so the user can correct it
    // without looking elsewhere.
    EXPECT_NE(reports[2].find("%d %s %s %s %d"), std::string::npos) << reports[2];
    // The broken line holds the access code on purpose: reports go to a log, so they name a line
    // by its number and must not quote it.
    for (const std::string& line : reports) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST(settings_load, whole_number_keys_from_1_to_their_maximum) {
    struct count_case {
        const char* value;
        int expected;  // the key's value after loading
        bool reported;
    };
    struct key_case {
        const char* key;
        // A pointer to the member lets one loop read whichever key the row is about.
        int app_settings::*field;
        int fallback;     // when not set: the compiled-in default (0 for PICTURE_MEMORY_MB: the
                          // machine's)
        const char* max;  // named in the report
        std::vector<count_case> cases;
    };
    // Both limits are tried with their neighbours, then a negative number, trailing letters and an
    // empty value. 99999999999 does not fit a 32-bit int and must be refused, not wrapped into
    // some smaller number. A refused value leaves the default, 6 or 0.
    const key_case keys[] = {
        {"DOWNLOAD_CONNECTIONS",
         &app_settings::DOWNLOAD_CONNECTIONS,
         6,
         "32",
         {{"1", 1, false},
          {"12", 12, false},
          {"32", 32, false},
          {"0", 6, true},
          {"33", 6, true},
          {"-2", 6, true},
          {"4x", 6, true},
          {"", 6, true},
          {"99999999999", 6, true}}},
        {"PICTURE_MEMORY_MB",
         &app_settings::PICTURE_MEMORY_MB,
         0,
         "65536",
         {{"1", 1, false},
          {"300", 300, false},
          {"65536", 65536, false},
          {"0", 0, true},
          {"65537", 0, true},
          {"-5", 0, true},
          {"256MB", 0, true},
          {"", 0, true}}},
    };
    for (const key_case& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(settings_defaults().*k.field, k.fallback);
        for (const count_case& c : k.cases) {
            SCOPED_TRACE(c.value);
            // Made anew for each case, which empties the reports, so the count below belongs to
            // this value alone.
            settings_env env;
            // A bad value costs only its own key: the file still counts as read.
            ASSERT_EQ(env.load_text(std::string(k.key) + " = " + c.value + "\n"), 1);
            EXPECT_EQ(settings().*k.field, c.expected);
            ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
            if (c.reported) {
                EXPECT_NE(reports[0].find(k.key), std::string::npos);
                EXPECT_NE(reports[0].find(std::string("from 1 to ") + k.max), std::string::npos)
                    << reports[0];
            }
        }
    }
}

TEST(settings_load, package_columns_60_or_67) {
    struct columns_case {
        const char* value;
        int expected;  // PACKAGE_COLUMNS after loading
        bool reported;
    };
    // Only the two exact spellings are accepted: 067 is refused although its number would be 67.
    // The numbers between and beside the two are refused as well, since these are two layouts and
    // not a range.
    const columns_case cases[] = {{"60", 60, false}, {"67", 67, false}, {"59", 60, true},
                                  {"61", 60, true},  {"68", 60, true},  {"067", 60, true},
                                  {"", 60, true}};
    EXPECT_EQ(settings_defaults().PACKAGE_COLUMNS, 60);
    for (const columns_case& c : cases) {
        SCOPED_TRACE(c.value);
        settings_env env;
        ASSERT_EQ(env.load_text(std::string("PACKAGE_COLUMNS = ") + c.value + "\n"), 1);
        EXPECT_EQ(settings().PACKAGE_COLUMNS, c.expected);
        EXPECT_EQ(reports.size(), c.reported ? 1u : 0u);
    }
}

// The item source and the page source's two times: the defaults themselves, their limits and
// one past each.
TEST(settings_load, item_source_and_the_page_times) {
    const app_settings d = settings_defaults();
    EXPECT_EQ(d.ITEM_SOURCE, item_source_kind::vendor);
    EXPECT_EQ(d.PAGE_PACE_MS, 3000);
    EXPECT_EQ(d.PAGE_TIMEOUT_MS, 30000);
    struct source_case {
        const char* line;
        item_source_kind source;
        int pace, timeout;
        bool reported;
    };
    const item_source_kind vendor = item_source_kind::vendor, page = item_source_kind::page;
    // The source names must be in lower case. The pace may be 0, while the timeout starts at 1000,
    // so 999 is refused. Every refused value leaves its default, and the keys a row does not name
    // must stay at theirs.
    const source_case cases[] = {
        {"ITEM_SOURCE = page", page, 3000, 30000, false},
        {"ITEM_SOURCE = vendor", vendor, 3000, 30000, false},
        {"ITEM_SOURCE = Page", vendor, 3000, 30000, true},
        {"ITEM_SOURCE =", vendor, 3000, 30000, true},
        {"PAGE_PACE_MS = 0", vendor, 0, 30000, false},
        {"PAGE_PACE_MS = 600000", vendor, 600000, 30000, false},
        {"PAGE_PACE_MS = 600001", vendor, 3000, 30000, true},
        {"PAGE_PACE_MS = -1", vendor, 3000, 30000, true},
        {"PAGE_PACE_MS = 2s", vendor, 3000, 30000, true},
        {"PAGE_TIMEOUT_MS = 1000", vendor, 3000, 1000, false},
        {"PAGE_TIMEOUT_MS = 999", vendor, 3000, 30000, true},
        {"PAGE_TIMEOUT_MS = 600000", vendor, 3000, 600000, false},
        {"PAGE_TIMEOUT_MS = 600001", vendor, 3000, 30000, true},
    };
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.line);
        settings_env env;
        ASSERT_EQ(env.load_text(std::string(c.line) + "\n"), 1);
        EXPECT_EQ(settings().ITEM_SOURCE, c.source);
        EXPECT_EQ(settings().PAGE_PACE_MS, c.pace);
        EXPECT_EQ(settings().PAGE_TIMEOUT_MS, c.timeout);
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            // The key is the text up to the first space, which every row has, even the one with no
            // value.
            const std::string key = std::string(c.line).substr(0, std::string(c.line).find(' '));
            EXPECT_NE(reports[0].find(key), std::string::npos) << reports[0];
        }
    }
}

TEST(settings_save_item_source, writes_its_key_alone_where_it_stood_or_at_the_end) {
    settings_env env;
    const std::string path =
        env.program.write("named.conf", "service_code = SECRET\nprice_factor = 2\n");
    setenv("BAOBEI_SETTINGS", path.c_str(), 1);
    ASSERT_EQ(settings_load(collect), 1);
    app_settings values = settings();
    values.ITEM_SOURCE = item_source_kind::page;
    values.price_factor = "9";  // not this save's key: left as the file has it
    std::string error;
    // The file lacks the key, so it is added at the end after a blank line and a comment that
    // explains its values. The 2 of price_factor stays, although the values passed in say 9.
    ASSERT_EQ(settings_save_item_source(values, &error), 1) << error;
    EXPECT_EQ(file_bytes(path),
              "service_code = SECRET\nprice_factor = 2\n\n"
              "# 宝贝来源 (vendor: 厂商数据服务, page: 宝贝网页)\nITEM_SOURCE = page\n");
    values.ITEM_SOURCE = item_source_kind::vendor;
    // Now the key is there: its line is replaced in place, and neither the comment nor the blank
    // line is added a second time.
    ASSERT_EQ(settings_save_item_source(values, &error), 1) << error;
    EXPECT_EQ(file_bytes(path),
              "service_code = SECRET\nprice_factor = 2\n\n"
              "# 宝贝来源 (vendor: 厂商数据服务, page: 宝贝网页)\nITEM_SOURCE = vendor\n");
    ASSERT_EQ(settings_load(collect), 1);
    EXPECT_EQ(settings().ITEM_SOURCE, item_source_kind::vendor);
    EXPECT_EQ(settings().price_factor, "2");
    EXPECT_TRUE(reports.empty());
}

TEST(settings_load, later_load_starts_from_defaults) {
    settings_env env;
    ASSERT_EQ(env.load_text("MALL_LABEL = first\n"), 1);
    ASSERT_EQ(env.load_text("MARKET_ITEM_HOST = second\n"), 1);
    // The second file does not mention this key, so it falls back to its default instead of
    // keeping "first" from the load before.
    EXPECT_EQ(settings().MALL_LABEL, "tmall");
    EXPECT_EQ(settings().MARKET_ITEM_HOST, "second");
}

// Places are filled from the last searched to the first, and earlier files stay where they are.
// Each load therefore has a lower-ranked file it must pass over: the named file beats the one
// beside the program, which beats the one in the config folder.
TEST(settings_load, search_order) {
    settings_env env;
    EXPECT_EQ(settings_load(collect), 0);  // nothing anywhere: defaults
    EXPECT_TRUE(reports.empty());

    // Opening a path below a plain file fails with "not a directory" instead of "no such file";
    // both have to count as no settings, without a report.
    env.config.write("baobei-copy", "");  // a file where the folder should be: still none
    EXPECT_EQ(settings_load(collect), 0);
    // The plain file must go first, or the folder of the same name could not be made.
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
    // Something was found but cannot be read as settings, which is reported and answered with -1,
    // unlike the silent 0 of an empty search.
    setenv("BAOBEI_SETTINGS", env.program.path.c_str(), 1);  // a folder, not a file
    EXPECT_EQ(settings_load(collect), -1);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(settings().MALL_LABEL, "tmall");
}

TEST(settings_load, export_rule_keys) {
    settings_env env;
    const app_settings& d = settings_defaults();
    EXPECT_EQ(d.price_factor, "1");
    EXPECT_EQ(d.price_round, "none");
    EXPECT_EQ(d.full_size_pictures, "1");
    EXPECT_TRUE(d.title_replace.empty());
    // title_replace may be repeated, each line adding a rule in file order, while only the first
    // equals sign of a line parts key from value. So "a = b" arrives whole, to be split later.
    // Outer quotes are removed and whatever is inside them is kept.
    ASSERT_EQ(env.load_text("price_factor = 1.2\n"
                            "title_prefix = \"【新】 \"\n"
                            "title_suffix = 包邮\n"
                            "title_replace = \"旧款=新款\"\n"
                            "title_replace = a = b\n"
                            "stock =\n"),
              1);
    const app_settings& s = settings();
    EXPECT_EQ(s.price_factor, "1.2");
    EXPECT_EQ(s.price_add, "0");
    EXPECT_EQ(s.title_prefix, "【新】 ");  // the quotes keep the space
    EXPECT_EQ(s.title_suffix, "包邮");
    EXPECT_EQ(s.title_replace, (std::vector<std::string>{"旧款=新款", "a = b"}));
    // An empty stock is a value of its own and is not reported.
    EXPECT_EQ(s.stock, "");
    EXPECT_TRUE(reports.empty());
}

// TABs, alone or mixed with spaces, are blanks around keys, values and list items as spaces are;
// a rule key indented with a TAB is rewritten in its place, not written twice.
TEST(settings_load, tabs_around_keys_and_values_are_blanks) {
    settings_env env;
    // Covers a TAB before the key, on each side of the equals sign, before the line end, beside a
    // quote, around a comma and before a carriage return. The last line has no line end and only a
    // TAB for its value.
    ASSERT_EQ(env.load_text("\t# a comment = with an equals sign\n"
                            "\tservice_account\t=\tshop owner\t\n"
                            "MARKET_ITEM_HOST\t=item.example.test\n"
                            "MALL_LABEL=\tmine\t\r\n"
                            " \t price_factor \t= \t2 \t\n"
                            "\ttitle_replace\t=\t\"a=b\"\t\n"
                            "DOWNLOAD_CONNECTIONS\t=\t3\t\n"
                            "DESC_SKIP_SUFFIXES =\t.a.test/\t,\t.b.test/\n"
                            "\tstock\t=\t"),
              1);
    const app_settings& s = settings();
    EXPECT_EQ(s.service_account, "shop owner");
    EXPECT_EQ(s.MARKET_ITEM_HOST, "item.example.test");
    EXPECT_EQ(s.MALL_LABEL, "mine");
    EXPECT_EQ(s.price_factor, "2");
    EXPECT_EQ(s.title_replace, std::vector<std::string>{"a=b"});
    EXPECT_EQ(s.DOWNLOAD_CONNECTIONS, 3);
    EXPECT_EQ(s.DESC_SKIP_SUFFIXES, (std::vector<std::string>{".a.test/", ".b.test/"}));
    EXPECT_EQ(s.stock, "");
    // The message is evaluated only when the check fails, and then there is a first report to
    // show.
    EXPECT_TRUE(reports.empty()) << reports[0];

    // Overwrites the file that load_text named, so the variable still leads the save to it.
    const std::string path = env.program.write("named.conf", "\tprice_factor\t=\t2\t\n");
    std::string error;
    ASSERT_EQ(settings_save_export_rules(settings_defaults(), &error), 1) << error;
    const std::string saved = file_bytes(path);
    // Searching backwards from position 0 can match only at the start, so this says the file
    // begins with the rewritten line.
    EXPECT_EQ(saved.rfind("price_factor = 1\n", 0), 0u) << saved;
    // Searching from position 1 skips the key at the start; any other find would mean the old
    // indented line was missed and the key added again.
    EXPECT_EQ(saved.find("price_factor", 1), std::string::npos) << saved;
}

// Bytes that are no text: lines beginning with or holding NUL bytes are refused by number, and
// every other line keeps its own number and meaning.
TEST(settings_load, nul_bytes_and_binary_garbage) {
    settings_env env;
    // A long line first: the reader's line area is then on the heap, where reading before the
    // start of a line shows under AddressSanitizer.
    const std::string text =
        "# a comment longer than a short text keeps in place\n" +
        std::string("\0price_factor = 9\n", 18) + "broken line\n" + std::string("\0", 1) + "\n" +
        std::string("title_suffix = a\0b\n", 19) + std::string("\0\0\0\n", 4) +
        "service_account = after\n" + std::string("\0", 1);  // last, with no line end
    ASSERT_EQ(env.load_text(text), 1);
    EXPECT_EQ(settings().price_factor, "1");
    EXPECT_EQ(settings().title_suffix, "");
    EXPECT_EQ(settings().service_account, "after");
    std::vector<std::string> numbers;
    for (const std::string& line : reports) {
        // Steps over the six characters of ".conf:" to the number, which runs up to the next
        // colon.
        const size_t colon = line.find(".conf:") + 6;
        numbers.push_back(line.substr(colon, line.find(':', colon) - colon));
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3", "4", "5", "6", "8"}));
    for (size_t i : {0u, 2u, 3u, 4u, 5u})
        EXPECT_NE(reports[i].find("NUL byte"), std::string::npos) << reports[i];

    // Random bytes, the same each run, with many line ends and NULs among them.
    std::mt19937 random(20);
    // The generator goes on from round to round, so the eight texts differ from each other while
    // each run of the test sees the same eight.
    for (int round = 0; round < 8; round++) {
        std::string garbage(65536, '\0');
        for (char& c : garbage) {
            // About one byte in sixteen each becomes a line end, a NUL or an equals sign, which
            // gives many short lines, some of them shaped like a key and a value.
            const unsigned r = random() % 16;
            c = r == 0 ? '\n' : r == 1 ? '\0' : r == 2 ? '=' : static_cast<char>(random());
        }
        reports.clear();
        // The line end in front closes whatever line the garbage stopped in, so the good key
        // stands on a line of its own and has to survive all that came before.
        ASSERT_EQ(env.load_text(garbage + "\nMALL_LABEL = kept\n"), 1);
        EXPECT_EQ(settings().MALL_LABEL, "kept");
        EXPECT_EQ(settings().service_code, "");
        EXPECT_FALSE(reports.empty());
    }
}

TEST(settings_save_export_rules, keeps_other_lines_and_reads_back) {
    settings_env env;
    // Has what a rewrite could spoil: a secret, a repeated key with another line between, a
    // Windows line end, an indented comment, and no line end at the last line.
    const std::string original =
        "# my vendor\n"
        "service_code = SECRET\n"
        "price_factor = 2\n"
        "\n"
        "title_replace = \"x=y\"\n"
        "MALL_LABEL = mine\r\n"
        "title_replace = \"p=q\"\n"
        "  # a comment at the end";
    const std::string path = env.program.write("named.conf", original);
    // Readable by everyone to begin with, so the 0600 checked below must come from the save; the
    // file holds the access code.
    chmod(path.c_str(), 0644);
    setenv("BAOBEI_SETTINGS", path.c_str(), 1);
    ASSERT_EQ(settings_load(collect), 1);

    app_settings values = settings();
    values.price_factor = "1.5";
    // Neither rule is in the file yet, and the spaces around the second survive only if the save
    // writes quotes.
    values.title_replace = {"旧=新", "  spaced = kept  "};
    values.title_suffix = " 包邮";
    values.stock = "8";
    std::string error;
    ASSERT_EQ(settings_save_export_rules(values, &error), 1) << error;

    // A key already there is rewritten in its place. Both replacement rules go where the first old
    // one stood, and the second old line is dropped. Other lines stay byte for byte, except that
    // the last gains a line end. Keys the file lacked follow under one heading, with quotes around
    // the empty prefix and around the suffix that begins with a space.
    EXPECT_EQ(file_bytes(path),
              "# my vendor\n"
              "service_code = SECRET\n"
              "price_factor = 1.5\n"
              "\n"
              "title_replace = \"旧=新\"\n"
              "title_replace = \"  spaced = kept  \"\n"
              "MALL_LABEL = mine\r\n"
              "  # a comment at the end\n"
              "\n"
              "# 导出规则\n"
              "price_add = 0\n"
              "price_round = none\n"
              "title_prefix = \"\"\n"
              "title_suffix = \" 包邮\"\n"
              "stock = 8\n"
              "full_size_pictures = 1\n"
              "PACKAGE_COLUMNS = 60\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Reading the file back shows that the quoting of the save and the unquoting of the load
    // agree, down to the spaces at both ends of a rule.
    ASSERT_EQ(settings_load(collect), 1);
    EXPECT_EQ(settings().service_code, "SECRET");
    EXPECT_EQ(settings().MALL_LABEL, "mine");
    EXPECT_EQ(settings().price_factor, "1.5");
    EXPECT_EQ(settings().title_replace, values.title_replace);
    EXPECT_EQ(settings().title_suffix, " 包邮");
    EXPECT_EQ(settings().stock, "8");
    EXPECT_TRUE(reports.empty());

    // Saving again changes nothing more.
    ASSERT_EQ(settings_save_export_rules(settings(), &error), 1) << error;
    const std::string once = file_bytes(path);
    ASSERT_EQ(settings_save_export_rules(settings(), &error), 1) << error;
    // If the save did not recognise its own lines, the heading or some keys would be added again
    // and the file would grow each time.
    EXPECT_EQ(file_bytes(path), once);
}

TEST(settings_save_export_rules, makes_the_file_and_its_folder) {
    settings_env env;
    std::string error;
    // There is no file in any of the places, so the save chooses the config folder and makes the
    // missing folder below it.
    ASSERT_EQ(settings_save_export_rules(settings_defaults(), &error), 1) << error;
    const std::string path = env.config.file("baobei-copy/baobei.conf");
    EXPECT_EQ(settings_file_path(), path);
    // In a new file the heading comes first, with no blank line before it, since there is nothing
    // to set it apart from.
    EXPECT_EQ(file_bytes(path).rfind("# 导出规则\nprice_factor = 1\n", 0), 0u) << file_bytes(path);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(settings_save_export_rules, a_path_that_cannot_be_written_is_reported) {
    settings_env env;
    // A folder where the file should be: it cannot be replaced, nothing is left beside it.
    const std::string folder = env.program.file("conf-folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    setenv("BAOBEI_SETTINGS", folder.c_str(), 1);
    std::string error;
    EXPECT_EQ(settings_save_export_rules(settings_defaults(), &error), 0);
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(env.program.path)) {
        (void)entry;
        entries++;
    }
    // The one entry is the folder itself; a second would be a temporary file the failed save left
    // behind.
    EXPECT_EQ(entries, 1);

    // A file where its folder should be.
    const std::string file = env.program.write("plain", "x");
    // The path runs through a plain file, so its folder can be neither found nor made.
    setenv("BAOBEI_SETTINGS", (file + "/baobei.conf").c_str(), 1);
    error.clear();
    EXPECT_EQ(settings_save_export_rules(settings_defaults(), &error), 0);
    EXPECT_FALSE(error.empty());
    // The file in the way keeps its contents; it is not replaced to make room for the folder.
    EXPECT_EQ(file_bytes(file), "x");
}

TEST(settings_save_export_rules, a_failed_replacement_keeps_the_old_file) {
    settings_env env;
    const std::string old_text = "service_code = secret\nprice_factor = 2\n";
    setenv("BAOBEI_SETTINGS", env.program.write("named.conf", old_text).c_str(), 1);
    std::string error;
    {
        // Makes the save fail at the rename, when the new text is already written under another
        // name. The block ends the probe, so the later save runs without the failure.
        step_probe failing(true, replace_step::rename);
        EXPECT_EQ(settings_save_export_rules(settings_defaults(), &error), 0);
    }
    EXPECT_NE(error.find(env.program.file("named.conf")), std::string::npos) << error;
    EXPECT_EQ(file_bytes(env.program.file("named.conf")), old_text);
    // Only named.conf is left, so the new text written beside it was removed after the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.program.path), {}), 1);
    step_probe recording;
    ASSERT_EQ(settings_save_export_rules(settings_defaults(), &error), 1) << error;
    // The new text is synced before the rename, so that after a power cut the name leads to the
    // whole old text or the whole new one. The folder is synced last, because the rename itself is
    // a change to the folder.
    EXPECT_EQ(recording.order(), "write sync rename sync_folder");
    EXPECT_NE(file_bytes(env.program.file("named.conf")).find("price_factor = 1\n"),
              std::string::npos);
}

}  // namespace
