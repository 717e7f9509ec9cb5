// The settings file: read, written back with the export rules, read again. Parts: the file's
// text, then new export rule values (one a line: the seven keys in their order, then title
// replacements). A file written back gives the values it was written from.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/service_address.h"
#include "common/settings.h"
#include "common/settings_rule_keys.h"
#include "common/settings_template.h"
#include "support.h"
#include "util/text.h"

namespace {

bool same_settings(const app_settings& a, const app_settings& b) {
    return a.service_code == b.service_code && a.service_account == b.service_account &&
           a.STARTUP_URL_TEMPLATE == b.STARTUP_URL_TEMPLATE &&
           a.ITEM_DATA_URL_TEMPLATE == b.ITEM_DATA_URL_TEMPLATE &&
           a.harvest_rules_address == b.harvest_rules_address &&
           a.REDIRECT_PAGE == b.REDIRECT_PAGE && a.VENDOR_DOMAIN_SUFFIX == b.VENDOR_DOMAIN_SUFFIX &&
           a.VENDOR_FALLBACK_IPV4 == b.VENDOR_FALLBACK_IPV4 &&
           a.UNPACK_HELP_PAGE == b.UNPACK_HELP_PAGE && a.WEB_SITE == b.WEB_SITE &&
           a.HELP_PAGE == b.HELP_PAGE && a.DOWNLOAD_PAGE == b.DOWNLOAD_PAGE &&
           a.MARKET_LABELS == b.MARKET_LABELS && a.MARKET_ITEM_HOST == b.MARKET_ITEM_HOST &&
           a.MALL_ITEM_HOST == b.MALL_ITEM_HOST && a.MALL_LABEL == b.MALL_LABEL &&
           a.MALL_ALT_DOMAIN == b.MALL_ALT_DOMAIN &&
           a.SECURITY_PAGE_PREFIX == b.SECURITY_PAGE_PREFIX &&
           a.DESC_SKIP_SUFFIXES == b.DESC_SKIP_SUFFIXES &&
           a.PLACEHOLDER_IMAGE == b.PLACEHOLDER_IMAGE &&
           a.PACKAGE_WINDOWS_FOLDER == b.PACKAGE_WINDOWS_FOLDER &&
           a.DOWNLOAD_CONNECTIONS == b.DOWNLOAD_CONNECTIONS && a.price_factor == b.price_factor &&
           a.price_add == b.price_add && a.price_round == b.price_round &&
           a.title_replace == b.title_replace && a.title_prefix == b.title_prefix &&
           a.title_suffix == b.title_suffix && a.stock == b.stock &&
           a.full_size_pictures == b.full_size_pictures;
}

void no_report(const char*) {}

app_settings load() {
    FUZZ_CHECK(settings_load(no_report) == 1);
    return settings();
}

// New rule values as the dialog could give them: one line each, and a key written without
// quotes never begins or ends with a blank (the reader trims it).
app_settings with_new_rules(app_settings values, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    size_t next = 0;
    for (const rule_key& key : RULE_KEYS) {
        if (next == lines.size()) return values;
        const std::string& line = lines[next++];
        values.*key.field = key.quoted ? line : trimmed(line);
    }
    values.title_replace.assign(lines.begin() + static_cast<long>(next), lines.end());
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/baobei.conf";
    setenv("BAOBEI_SETTINGS", path.c_str(), 1);
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(fwrite(parts[0].data(), 1, parts[0].size(), file) == parts[0].size());
    FUZZ_CHECK(fclose(file) == 0);

    const app_settings first = load();
    FUZZ_CHECK(first.DOWNLOAD_CONNECTIONS >= 1 &&
               first.DOWNLOAD_CONNECTIONS <= DOWNLOAD_CONNECTIONS_MAX);
    // The folder goes into description pictures' src="...": no quote, no control byte.
    for (unsigned char c : first.PACKAGE_WINDOWS_FOLDER)
        FUZZ_CHECK(c != '"' && c >= 0x20 && c != 0x7f);
    // Whatever the templates hold, a filled address stays within its bound.
    for (const std::string* format : {&first.STARTUP_URL_TEMPLATE, &first.harvest_rules_address})
        FUZZ_CHECK(service_request_address(*format).size() <= REQUEST_ADDRESS_MAX);
    std::string error;
    FUZZ_CHECK(settings_save_export_rules(first, &error) == 1);
    FUZZ_CHECK(same_settings(load(), first));

    const app_settings changed = with_new_rules(first, fuzz_text(parts[1]));
    FUZZ_CHECK(settings_save_export_rules(changed, &error) == 1);
    FUZZ_CHECK(same_settings(load(), changed));
    return 0;
}
