// The values of the settings file, as one record: what the program is pointed at and the export
// rules it keeps. settings.h reads, holds and writes them.
#pragma once

#include <string>
#include <vector>

#include "model/export_options.h"
#include "net/idle_pool.h"

// Connections an export downloads pictures on at once, unless the settings file says otherwise;
// 1 downloads one picture at a time on the export's own thread.
inline constexpr int DOWNLOAD_CONNECTIONS_DEFAULT = 6;
inline constexpr int DOWNLOAD_CONNECTIONS_MAX = 32;
// The most megabytes PICTURE_MEMORY_MB may give the export's picture shrinking.
inline constexpr int PICTURE_MEMORY_MB_MAX = 65536;
// Every connection of an export finds its place in the pool when it is put back.
static_assert(DOWNLOAD_CONNECTIONS_MAX <= static_cast<int>(POOL_IDLE_PER_KEY));

// Where item records come from: the vendor's item-data service, or each item's own page read in
// the program's browser.
enum class item_source_kind { vendor, page };
inline constexpr const char* ITEM_SOURCE_NAMES[] = {"vendor", "page"};

// The page source's pause after each page, and the longest wait for one page's data.
inline constexpr int PAGE_PACE_MS_DEFAULT = 3000;
inline constexpr int PAGE_PACE_MS_MAX = 600000;
inline constexpr int PAGE_TIMEOUT_MS_DEFAULT = 30000;
inline constexpr int PAGE_TIMEOUT_MS_MIN = 1000;
inline constexpr int PAGE_TIMEOUT_MS_MAX = 600000;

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
    item_source_kind ITEM_SOURCE = item_source_kind::vendor;
    int PAGE_PACE_MS = PAGE_PACE_MS_DEFAULT;        // 0 to PAGE_PACE_MS_MAX
    int PAGE_TIMEOUT_MS = PAGE_TIMEOUT_MS_DEFAULT;  // PAGE_TIMEOUT_MS_MIN to PAGE_TIMEOUT_MS_MAX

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
