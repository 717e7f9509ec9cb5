// The startup answer of the vendor's service ("status^id,id,...^message^...") and the property
// id list made from it.
#include <cstring>
#include <string>

#include "app/startup_exchange.h"
#include "support.h"
#include "util/containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = fuzz_text(std::string_view(reinterpret_cast<const char*>(data), size));
    startup_answer answer;
    parse_startup_answer(body.c_str(), &answer);
    // The status is the text before the first "^" (all of it without one), the ids the
    // non-empty pieces of the second field.
    const size_t caret = body.find('^');
    FUZZ_CHECK(answer.status == body.substr(0, caret));
    size_t id_bytes = 0;
    for (const std::string& id : answer.ids) {
        FUZZ_CHECK(!id.empty());
        FUZZ_CHECK(id.find(',') == std::string::npos && id.find('^') == std::string::npos);
        id_bytes += id.size() + 1;
    }
    FUZZ_CHECK(id_bytes <= body.size());
    FUZZ_CHECK(answer.message.size() <= body.size());

    // Readable exactly when the raw bytes hold no NUL, at least two "^" and a known status.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const int readable = startup_answer_readable(raw.data(), raw.size(), &reason);
    const size_t first = raw.find('^');
    const bool expected =
        raw.find('\0') == std::string_view::npos && first != std::string_view::npos &&
        raw.find('^', first + 1) != std::string_view::npos &&
        (raw.substr(0, first) == "0" || raw.substr(0, first) == "1" || raw.substr(0, first) == "2");
    FUZZ_CHECK(readable == (expected ? 1 : 0));
    FUZZ_CHECK(readable || !reason.empty());

    ptr_array* list = make_property_filter_list(answer.ids);
    FUZZ_CHECK((list == nullptr) == answer.ids.empty());
    if (list) {
        FUZZ_CHECK(list->count == static_cast<int>(answer.ids.size()));
        for (int i = 0; i < list->count; ++i)
            FUZZ_CHECK(answer.ids[static_cast<size_t>(i)] ==
                       static_cast<const char*>(ptr_array_get(list, i)));
        ptr_array_free(list, 1);
    }
    return 0;
}
