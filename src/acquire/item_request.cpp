#include "acquire/item_request.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/settings.h"
#include "common/settings_template.h"
#include "net/http.h"
#include "util/digest.h"
#include "util/gbk_text.h"

namespace {

// random 1..3, code, account, id, row count
constexpr const char* ITEM_REQUEST_CONVERSIONS = "dsssd";

}  // namespace

int item_request_address(const char* id, int row_count, std::string* out, std::string* why) {
    const app_settings& values = settings();
    const char* tmpl = values.ITEM_DATA_URL_TEMPLATE.c_str();
    if (!template_matches(tmpl, ITEM_REQUEST_CONVERSIONS)) {
        if (why)
            *why =
                GBK_TEXT("ITEM_DATA_URL_TEMPLATE 不是含 %d %s %s %s %d 的地址模板，不请求宝贝数据");
        return 0;
    }
    std::string account = url_encoded(values.service_account);
    const char* code = values.service_code.c_str();
    int r = random_between(1, 3);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(nullptr, 0, tmpl, r, code, account.c_str(), id, row_count);
    if (length < 0 || static_cast<size_t>(length) > REQUEST_ADDRESS_MAX) {
        if (why)
            *why = gbk_from_utf8(("宝贝数据地址长于 " + std::to_string(REQUEST_ADDRESS_MAX) +
                                  " 字节，不请求宝贝数据")
                                     .c_str());
        return 0;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    snprintf(buffer.data(), buffer.size(), tmpl, r, code, account.c_str(), id, row_count);
#pragma GCC diagnostic pop
    out->assign(buffer.data(), static_cast<size_t>(length));
    return 1;
}
