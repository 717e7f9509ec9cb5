// Settings that address the vendor's service and the marketplace. Read once at start-up from
// a `key = value` file over compiled-in defaults that address the reference service on
// 127.0.0.1. service_code is a credential: it is never logged or shown.
#pragma once

#include <string>
#include <vector>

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
};

// The settings in force (defaults until settings_load succeeds).
const app_settings& settings();
// Replaces the settings in force (tests).
void settings_set(const app_settings& values);
app_settings settings_defaults();

// Reads the settings file: $BAOBEI_SETTINGS, else "baobei.conf" beside the program, else
// $XDG_CONFIG_HOME/baobei-copy/baobei.conf. Unknown keys and broken lines are reported once
// each through `report` (may be null) and the defaults stay. Returns 1 when a file was read,
// 0 when none exists, -1 when it could not be read.
[[nodiscard]] int settings_load(void (*report)(const char* utf8_line));
