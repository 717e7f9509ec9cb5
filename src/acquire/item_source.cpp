#include "acquire/item_source.h"

#include "acquire/item_request.h"
#include "acquire/load_pace.h"
#include "net/http.h"
#include "util/gbk.h"
#include "util/gbk_text.h"

source_reply vendor_source::fetch(const std::string& id, int row_count) {
    source_reply reply;
    std::string address, why;
    if (!item_request_address(id.c_str(), row_count, &address, &why)) {
        reply.error.push_back(why);
        return reply;
    }
    http_result* result = http_get(address.c_str(), nullptr, 1, 0);
    if (result->success) {
        reply.result = 1;
        reply.body.assign(result->body, static_cast<size_t>(result->body_length));
    } else if (result->error_message) {
        reply.error.push_back(log_excerpt(result->error_message));
    }
    http_result_free(result);
    return reply;
}

int vendor_source::pace_ms(int n) const {
    return item_loader_pace(n);
}

void record_source::add(const std::string& id, std::string record, std::vector<std::string> notes) {
    if (!records_.count(id)) order_.push_back(id);
    records_[id] = {std::move(record), std::move(notes)};
}

source_reply record_source::fetch(const std::string& id, int) {
    source_reply reply;
    const auto found = records_.find(id);
    if (found == records_.end()) {
        reply.error.push_back(GBK_TEXT("没有这个宝贝的记录: ") + log_excerpt(id));
        return reply;
    }
    reply.result = 1;
    reply.body = found->second.record;
    reply.notes = found->second.notes;
    return reply;
}

source_reply unavailable_source::fetch(const std::string&, int) {
    source_reply reply;
    reply.result = -1;
    reply.error.push_back(why_);
    return reply;
}
