// Settings that address the vendor's service and the marketplace. Read once at start-up from
// a `key = value` file over compiled-in defaults that address the reference service on
// 127.0.0.1. service_code is a credential: it is never logged or shown.
#pragma once

#include <string>
#include <vector>

// Connections an export downloads pictures on at once, unless the settings file says otherwise;
// 1 downloads one picture at a time on the export's own thread.
inline constexpr int DOWNLOAD_CONNECTIONS_DEFAULT = 6;
inline constexpr int DOWNLOAD_CONNECTIONS_MAX = 32;
// The most megabytes PICTURE_MEMORY_MB may give the export's picture shrinking.
inline constexpr int PICTURE_MEMORY_MB_MAX = 65536;

// The generations of the package head an export writes: ours of 60 columns, or the seller
// tool's own latest of 67.
inline constexpr int PACKAGE_COLUMNS_60 = 60;
inline constexpr int PACKAGE_COLUMNS_67 = 67;

struct app_settings {
    std::string service_code;            // the user's access code for the vendor's service
    std::string service_account;         // account name, sent URL-encoded
    std::string STARTUP_URL_TEMPLATE;    // %0.1f version, %s code, %s account
    std::string ITEM_DATA_URL_TEMPLATE;  // %d random 1..3, %s code, %s account, %s id, %d rows
    std::string harvest_rules_address;   // %0.1f version, %s code, %s account
    std::string REDIRECT_PAGE;           // ".../r.asp"; target in the query key "url"
    std::string VENDOR_DOMAIN_SUFFIX;    // with its leading dot
    std::string VENDOR_FALLBACK_IPV4;
    std::string UNPACK_HELP_PAGE;  // vendor web pages
    std::string WEB_SITE;
    std::string HELP_PAGE;
    std::string DOWNLOAD_PAGE;
    std::string MARKET_LABELS;  // label1|label2|label3 for the item address pattern
    std::string MARKET_ITEM_HOST;
    std::string MALL_ITEM_HOST;
    std::string MALL_LABEL;
    std::string MALL_ALT_DOMAIN;
    std::string SECURITY_PAGE_PREFIX;
    std::vector<std::string> DESC_SKIP_SUFFIXES;  // three texts ".domain/"
    std::string PLACEHOLDER_IMAGE;
    // The Windows folder a package folder will be copied to before the seller tool imports it
    // (like "D:\packages"); empty: the tool reads it where it is, as drive Z: under Wine.
    std::string PACKAGE_WINDOWS_FOLDER;
    // Pictures an export downloads at once, 1 to DOWNLOAD_CONNECTIONS_MAX.
    int DOWNLOAD_CONNECTIONS = DOWNLOAD_CONNECTIONS_DEFAULT;
    // Megabytes the export's picture shrinking may take, 1 to PICTURE_MEMORY_MB_MAX; 0 (not set):
    // chosen from the machine's memory (picture/picture_memory.h).
    int PICTURE_MEMORY_MB = 0;
    // Columns of the package an export writes: PACKAGE_COLUMNS_60 or PACKAGE_COLUMNS_67.
    int PACKAGE_COLUMNS = PACKAGE_COLUMNS_60;

    // Export rules as the file writes them (UTF-8 texts, read by the export's rule parser).
    std::string price_factor;                // "1": unchanged
    std::string price_add;                   // "0": unchanged; may be negative
    std::string price_round;                 // none, 0.1, 1 or .9
    std::vector<std::string> title_replace;  // "OLD=NEW", one per line of the file, in order
    std::string title_prefix;                // may be written in double quotes to keep spaces
    std::string title_suffix;
    std::string stock;               // "": unchanged; else the fixed quantity
    std::string full_size_pictures;  // "1" or "0"
};

// The settings in force (defaults until settings_load succeeds).
const app_settings& settings();
// Replaces the settings in force (tests).
void settings_set(const app_settings& values);
// Replaces only the export rule keys in force with those of `values`. The other keys are not
// written, so a thread that reads them meanwhile (the startup exchange) is not disturbed; no
// export may run.
void settings_set_export_rules(const app_settings& values);
app_settings settings_defaults();

// Reads the settings file: $BAOBEI_SETTINGS, else "baobei.conf" beside the program, else
// $XDG_CONFIG_HOME/baobei-copy/baobei.conf. Unknown keys and broken lines are reported once
// each through `report` (may be null) and the defaults stay. Returns 1 when a file was read,
// 0 when none exists, -1 when it could not be read.
[[nodiscard]] int settings_load(void (*report)(const char* utf8_line));
// The settings file settings_load reads (it may not exist yet).
std::string settings_file_path();
// The user's settings folder: $XDG_CONFIG_HOME (when absolute) or ~/.config, then baobei-copy.
std::string user_settings_folder();

// Writes the export rule keys of `values` into the settings file, keeping every other line and
// comment in place; a rule key not in the file yet is added at its end. The file is written
// under a temporary name beside it with mode 0600 (it may hold service_code), flushed and
// renamed over the old one; a missing folder above it is made. Returns 1, or 0 with the reason
// (UTF-8) in `error`, the old file untouched.
[[nodiscard]] int settings_save_export_rules(const app_settings& values, std::string* error);
