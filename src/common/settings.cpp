#include "common/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "common/settings_rule_keys.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "util/files.h"
#include "util/outside_file.h"
#include "util/text.h"

namespace {

constexpr const char* SETTINGS_FILE_NAME = "baobei.conf";
// The mark some editors put before UTF-8 text.
constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
constexpr const char* REFERENCE_SERVICE = "http://127.0.0.1:8765";

// The settings in force: written at start-up (or by a test) before any worker runs.
app_settings& current() {
    // Built on first use, so reading the settings before any load yields the defaults.
    static app_settings values = settings_defaults();
    return values;
}

// One settings key: its name, the field it fills and, for templates, the conversions the
// program passes to it.
struct key_entry {
    const char* name;
    std::string app_settings::*field;
    const char* conversions;  // null: plain text
    // What a template key takes besides a template: none, an empty value (no request is made),
    // or a file's path (read instead of asking).
    enum { template_only, or_empty, or_file } also = template_only;
};

const key_entry KEYS[] = {
    {"service_code", &app_settings::service_code, nullptr},
    {"service_account", &app_settings::service_account, nullptr},
    {"STARTUP_URL_TEMPLATE", &app_settings::STARTUP_URL_TEMPLATE, "fss", key_entry::or_empty},
    {"ITEM_DATA_URL_TEMPLATE", &app_settings::ITEM_DATA_URL_TEMPLATE, "dsssd"},
    {"harvest_rules_address", &app_settings::harvest_rules_address, "fss", key_entry::or_file},
    {"REDIRECT_PAGE", &app_settings::REDIRECT_PAGE, nullptr},
    {"VENDOR_DOMAIN_SUFFIX", &app_settings::VENDOR_DOMAIN_SUFFIX, nullptr},
    {"VENDOR_FALLBACK_IPV4", &app_settings::VENDOR_FALLBACK_IPV4, nullptr},
    {"UNPACK_HELP_PAGE", &app_settings::UNPACK_HELP_PAGE, nullptr},
    {"WEB_SITE", &app_settings::WEB_SITE, nullptr},
    {"HELP_PAGE", &app_settings::HELP_PAGE, nullptr},
    {"DOWNLOAD_PAGE", &app_settings::DOWNLOAD_PAGE, nullptr},
    {"MARKET_LABELS", &app_settings::MARKET_LABELS, nullptr},
    {"MARKET_ITEM_HOST", &app_settings::MARKET_ITEM_HOST, nullptr},
    {"MALL_ITEM_HOST", &app_settings::MALL_ITEM_HOST, nullptr},
    {"MALL_LABEL", &app_settings::MALL_LABEL, nullptr},
    {"MALL_ALT_DOMAIN", &app_settings::MALL_ALT_DOMAIN, nullptr},
    {"SECURITY_PAGE_PREFIX", &app_settings::SECURITY_PAGE_PREFIX, nullptr},
    {"PLACEHOLDER_IMAGE", &app_settings::PLACEHOLDER_IMAGE, nullptr},
    {"PACKAGE_WINDOWS_FOLDER", &app_settings::PACKAGE_WINDOWS_FOLDER, nullptr},
};
constexpr const char* LIST_KEY = "DESC_SKIP_SUFFIXES";  // comma-separated texts
constexpr const char* WINDOWS_FOLDER_KEY = "PACKAGE_WINDOWS_FOLDER";

// A template key's value as the program can use it.
bool template_accepted(const key_entry& entry, const std::string& value) {
    if (entry.also == key_entry::or_empty && value.empty()) return true;
    if (entry.also == key_entry::or_file && names_local_file(value)) return true;
    return template_matches(value.c_str(), entry.conversions) != 0;
}

// The folder is written into every description picture's src="...": a quote would end the
// attribute, a control byte (TAB, line break) break the package's line.
bool windows_folder_usable(const std::string& value) {
    for (unsigned char c : value)
        if (c == '"' || c < 0x20 || c == 0x7f) return false;
    return true;
}
constexpr const char* CONNECTIONS_KEY = "DOWNLOAD_CONNECTIONS";
constexpr const char* PICTURE_MEMORY_KEY = "PICTURE_MEMORY_MB";

// The conversions in a readable form for the report ("%d %s %s %s %d").
std::string describe(const char* conversions) {
    std::string text;
    for (const char* c = conversions; *c; c++) {
        if (!text.empty()) text += ' ';
        text += *c == 'f' ? "%0.1f" : std::string("%") + *c;
    }
    return text;
}

// Splits at commas and drops blank pieces: "a, b,,c" gives a, b and c.
std::vector<std::string> split_list(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    // The equal case covers a value ending in a comma, whose last piece is empty and dropped.
    // After the final piece start is size + 1, which ends the loop.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string item = trimmed(value.substr(start, comma - start));
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

struct parse_context {
    // A reference, so the path string must outlive the context; settings_load keeps both as
    // locals.
    const std::string& path;
    void (*report)(const char*);
    std::set<std::string> reported_keys;

    void say(int line, const std::string& what) {
        // A caller may pass no reporter; bad lines are then skipped silently.
        if (!report) return;
        std::string text = path + ":" + std::to_string(line) + ": " + what;
        report(text.c_str());
    }
};

// A whole number of decimal digits from `min` to `max` into *out; false for anything else.
bool parse_whole(const std::string& text, int min, int max, int* out) {
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return false;
    *out = value;
    return true;
}

// The page source's two times: (key, field, smallest, largest).
struct time_key {
    const char* name;
    int app_settings::*field;
    int min, max;
};
const time_key TIME_KEYS[] = {
    {"PAGE_PACE_MS", &app_settings::PAGE_PACE_MS, 0, PAGE_PACE_MS_MAX},
    {"PAGE_TIMEOUT_MS", &app_settings::PAGE_TIMEOUT_MS, PAGE_TIMEOUT_MS_MIN, PAGE_TIMEOUT_MS_MAX},
};

// ITEM_SOURCE, a PAGE_*_MS key: 1 applied, 0 refused (reported), -1 not one of them.
int apply_source_line(const std::string& key, const std::string& value, int line_number,
                      app_settings* out, parse_context* ctx) {
    if (key == ITEM_SOURCE_KEY) {
        item_source_kind kind;
        if (!item_source_of(value, &kind)) {
            ctx->say(line_number, key + " must be vendor or page, default kept");
            return 0;
        }
        out->ITEM_SOURCE = kind;
        return 1;
    }
    for (const time_key& entry : TIME_KEYS) {
        if (key != entry.name) continue;
        if (parse_whole(value, entry.min, entry.max, &(out->*entry.field))) return 1;
        ctx->say(line_number, key + " must be a whole number from " + std::to_string(entry.min) +
                                  " to " + std::to_string(entry.max) + ", default kept");
        return 0;
    }
    return -1;
}

// Applies one "key = value" line. Report lines name the key, never a value: the value of a
// mistyped key may be the access code.
void apply_line(std::string_view raw, int line_number, app_settings* out, parse_context* ctx) {
    // A NUL byte is no text; whatever follows it on the line is not read as a value.
    if (raw.find('\0') != std::string_view::npos) {
        ctx->say(line_number, "holds a NUL byte, ignored");
        return;
    }
    std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return;
    const std::string key = settings_line_key(line);
    if (key.empty()) {
        ctx->say(line_number, "not a \"key = value\" line, ignored");
        return;
    }
    std::string value = trimmed(line.substr(line.find('=') + 1));
    if (key == CONNECTIONS_KEY || key == PICTURE_MEMORY_KEY) {
        const bool connections = key == CONNECTIONS_KEY;
        const int max = connections ? DOWNLOAD_CONNECTIONS_MAX : PICTURE_MEMORY_MB_MAX;
        int count = 0;
        if (!parse_whole(value, 1, max, &count)) {
            ctx->say(line_number, key + " must be a whole number from 1 to " + std::to_string(max) +
                                      ", default kept");
            return;
        }
        (connections ? out->DOWNLOAD_CONNECTIONS : out->PICTURE_MEMORY_MB) = count;
        return;
    }
    if (apply_source_line(key, value, line_number, out, ctx) >= 0) return;
    if (key == PACKAGE_COLUMNS_KEY) {
        if (value != std::to_string(PACKAGE_COLUMNS_60) &&
            value != std::to_string(PACKAGE_COLUMNS_67)) {
            ctx->say(line_number, key + " must be 60 or 67, default kept");
            return;
        }
        out->PACKAGE_COLUMNS = std::stoi(value);
        return;
    }
    if (key == TITLE_REPLACE_KEY) {
        out->title_replace.push_back(unquoted(value));
        return;
    }
    for (const rule_key& entry : RULE_KEYS) {
        if (key != entry.name) continue;
        out->*entry.field = entry.quoted ? unquoted(value) : value;
        return;
    }
    if (key == LIST_KEY) {
        std::vector<std::string> items = split_list(value);
        if (items.empty()) {
            ctx->say(line_number, std::string(LIST_KEY) + " is empty, default kept");
            return;
        }
        out->DESC_SKIP_SUFFIXES = items;
        return;
    }
    if (key == WINDOWS_FOLDER_KEY && !windows_folder_usable(value)) {
        ctx->say(line_number, key + " holds a quote or a control character, default kept");
        return;
    }
    for (const key_entry& entry : KEYS) {
        if (key != entry.name) continue;
        if (entry.conversions && !template_accepted(entry, value)) {
            ctx->say(line_number, key + " must hold exactly the conversions " +
                                      describe(entry.conversions) + " (widths and precisions of " +
                                      std::to_string(TEMPLATE_FIELD_DIGITS) +
                                      " digits at most), default kept");
            return;
        }
        out->*entry.field = value;
        return;
    }
    if (ctx->reported_keys.insert(key).second)
        ctx->say(line_number, "unknown key \"" + key + "\", ignored");
}

}  // namespace

// The settings file in force: $BAOBEI_SETTINGS alone when set, else the first that exists.
std::string settings_file_path() {
    const char* named = getenv("BAOBEI_SETTINGS");
    // A named file is returned without checking that it exists, so a wrong name does not fall back
    // to the other places. A variable set to empty text counts as unset.
    if (named && *named) return named;
    std::string beside = std::string(app_dir()) + "/" + SETTINGS_FILE_NAME;
    if (file_exists(beside.c_str())) return beside;
    // Returned even when no such file exists; settings_load treats that as a normal start without
    // settings.
    return user_settings_folder() + "/" + SETTINGS_FILE_NAME;
}

std::string user_settings_folder() {
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME, so the result does not depend on
    // the current folder. With HOME unset as well, the folder is "/.config/baobei-copy".
    std::string base = (config && *config == '/') ? std::string(config)
                                                  : std::string(home ? home : "") + "/.config";
    return base + "/baobei-copy";
}

app_settings settings_defaults() {
    std::string base = REFERENCE_SERVICE;
    app_settings s;
    // The conversions in these three templates must agree with their entries in KEYS, which file
    // values are checked against; the defaults themselves do not pass through that check.
    s.STARTUP_URL_TEMPLATE = base + "/startup?v=%0.1f&code=%s&account=%s";
    s.ITEM_DATA_URL_TEMPLATE = base + "/item?r=%d&code=%s&account=%s&id=%s&n=%d";
    s.harvest_rules_address = base + "/rules?v=%0.1f&code=%s&account=%s";
    s.REDIRECT_PAGE = base + "/r.asp";
    s.VENDOR_DOMAIN_SUFFIX = ".lanxing-vendor.test";
    s.VENDOR_FALLBACK_IPV4 = "127.0.0.1";
    s.UNPACK_HELP_PAGE = base + "/help/unpack.html";
    s.WEB_SITE = base + "/index.html";
    s.HELP_PAGE = base + "/help/index.html";
    s.DOWNLOAD_PAGE = base + "/download.html";
    s.MARKET_LABELS = "taobao|tmall|95095";
    s.MARKET_ITEM_HOST = "item.taobao.com";
    s.MALL_ITEM_HOST = "detail.tmall.com";
    s.MALL_LABEL = "tmall";
    s.MALL_ALT_DOMAIN = "tmall.hk";
    s.SECURITY_PAGE_PREFIX = "https://sec.taobao.com/";
    s.DESC_SKIP_SUFFIXES = {".tbcdn.cn/", ".alipay.com/", ".mmstat.com/"};
    s.PLACEHOLDER_IMAGE = "https://img.alicdn.com/imgextra/i4/blank.gif";
    s.price_factor = "1";
    s.price_add = "0";
    s.price_round = "none";
    s.full_size_pictures = "1";
    return s;
}

const app_settings& settings() {
    return current();
}

// Assigns into the single static object, so references from settings() see the new values, but a
// c_str() pointer taken from it earlier may no longer be valid.
void settings_set(const app_settings& values) {
    current() = values;
}

void settings_set_export_rules(const app_settings& values) {
    for (const rule_key& entry : RULE_KEYS) current().*entry.field = values.*entry.field;
    current().title_replace = values.title_replace;
    current().PACKAGE_COLUMNS = values.PACKAGE_COLUMNS;
}

int settings_load(void (*report)(const char* utf8_line)) {
    std::string path = settings_file_path();
    std::string text;
    std::string error;
    int read = read_outside_file(path, SETTINGS_FILE_MAX, &text, &error);
    if (read == 0) return 0;
    if (read < 0) {
        if (report) report(error.c_str());
        return -1;
    }
    app_settings values = settings_defaults();
    parse_context ctx{path, report, {}};
    // A file saved by an editor that marks its text as UTF-8 begins with the mark.
    size_t start = text.compare(0, sizeof UTF8_MARK - 1, UTF8_MARK) == 0 ? sizeof UTF8_MARK - 1 : 0;
    int line_number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++line_number;
        std::string_view line(text.data() + start, end - start);
        if (line.size() > SETTINGS_LINE_MAX) {
            ctx.say(line_number,
                    "longer than " + std::to_string(SETTINGS_LINE_MAX) + " bytes, ignored");
        } else {
            apply_line(line, line_number, &values, &ctx);
        }
        start = end + 1;
    }
    settings_set(values);
    return 1;
}

bool item_source_of(const std::string& name, item_source_kind* out) {
    for (size_t i = 0; i < std::size(ITEM_SOURCE_NAMES); i++) {
        if (name != ITEM_SOURCE_NAMES[i]) continue;
        *out = static_cast<item_source_kind>(i);
        return true;
    }
    return false;
}

void settings_set_item_source(item_source_kind kind) {
    current().ITEM_SOURCE = kind;
}

// Gives the trimmed text before the first equals sign. Blank lines, comments, lines without an
// equals sign and lines starting with one all give an empty key.
std::string settings_line_key(const std::string& raw) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return std::string();
    const size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : trimmed(line.substr(0, equals));
}
