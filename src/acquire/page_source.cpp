#include "acquire/page_source.h"

#include <string_view>

#include "acquire/item_ids.h"
#include "acquire/page_record.h"
#include "common/settings.h"
#include "util/gbk.h"

namespace {

std::string gbk(const std::string& utf8) {
    return gbk_from_utf8(utf8.c_str());
}

source_reply failure(int result, const std::string& utf8_line) {
    source_reply reply;
    reply.result = result;
    reply.error.push_back(log_excerpt(gbk(utf8_line)));
    return reply;
}

}  // namespace

std::string page_user_needed_line(const std::string& address) {
    return "需要用户在浏览器窗口中操作的网页: " + address;
}

source_reply page_visit_reply(const std::string& id, const page_visit& visit) {
    switch (visit.result) {
        case page_visit::end::failed:
            return failure(0, "宝贝网页 " + visit.address + ": " + visit.error);
        case page_visit::end::user_needed:
            return failure(-1, page_user_needed_line(visit.address));
        case page_visit::end::collected:
            break;
    }
    const std::vector<std::string_view> texts(visit.texts.begin(), visit.texts.end());
    page_record record;
    const int built = page_record_from_texts(texts, &record);
    if (built < 0) return failure(0, "宝贝网页 " + visit.address + ": 内存不足");
    if (built == 0) return failure(0, "宝贝网页 " + visit.address + ": " + record.refusal);
    // A page that leads elsewhere must not list another item under this one's id.
    if (record.item_id != id)
        return failure(0, "宝贝网页 " + visit.address + ": 网页中的宝贝是 " + record.item_id);
    source_reply reply;
    reply.result = 1;
    reply.body = std::move(record.json);
    reply.notes.push_back(gbk("宝贝网页: " + page_findings_line(record.findings)));
    return reply;
}

source_reply page_item_source::fetch(const std::string& id, int) {
    const std::string address = utf8_from_gbk(item_page_address(id.c_str()).c_str());
    return page_visit_reply(id, visit(id, address, settings().PAGE_TIMEOUT_MS));
}

int page_item_source::pace_ms(int) const {
    return settings().PAGE_PACE_MS;
}
