// The chunked body decoder fed in pieces whose sizes come from the input: the first byte says
// how many size bytes follow (up to 15), each size byte gives one piece's length (cycling), the
// rest is the body. Fed whole or in pieces, the decoder must come to the same data and end.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/http_chunks.h"
#include "support.h"

namespace {

// Largest body accepted, small so that the limit is reached too.
constexpr long long FUZZ_CHUNK_LIMIT = 100000;

struct decoded {
    std::string data;
    chunk_state state;
    chunk_failure failure;
    long long total;
};

decoded decode(const char* body, size_t length, const std::vector<size_t>& pieces) {
    auto decoder = std::make_unique<chunk_decoder>();
    chunk_decoder_init(decoder.get(), FUZZ_CHUNK_LIMIT);
    decoded out;
    size_t at = 0, piece = 0;
    bool finished = false;
    while (at < length && !finished) {
        size_t n = pieces.empty() ? length - at : pieces[piece++ % pieces.size()];
        if (n > length - at) n = length - at;
        const char* input = body + at;
        size_t left = n;
        while (left > 0 || decoder->state == chunk_state::done) {
            chunk_step step = chunk_decoder_step(decoder.get(), input, left);
            FUZZ_CHECK(step.used <= left);
            if (step.event == chunk_event::data) {
                FUZZ_CHECK(step.data >= input && step.data + step.length <= input + step.used);
                out.data.append(step.data, step.length);
            }
            input += step.used;
            left -= step.used;
            if (step.event == chunk_event::end || step.event == chunk_event::failed) {
                finished = true;
                break;
            }
            if (step.event == chunk_event::need_input) {
                FUZZ_CHECK(left == 0);
                break;
            }
        }
        at += n;
    }
    out.state = decoder->state;
    out.failure = decoder->failure;
    out.total = decoder->total;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t count = data[0] % 16;
    if (size < 1 + count) return 0;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < count; ++i) pieces.push_back(size_t(data[1 + i]) + 1);
    const char* body = reinterpret_cast<const char*>(data + 1 + count);
    size_t length = size - 1 - count;

    decoded whole = decode(body, length, {});
    decoded cut = decode(body, length, pieces);
    FUZZ_CHECK(whole.data == cut.data);
    FUZZ_CHECK(whole.state == cut.state);
    FUZZ_CHECK(whole.failure == cut.failure);
    // The data is never more than the bytes given, nor than the chunks announced.
    FUZZ_CHECK(whole.data.size() <= length);
    FUZZ_CHECK(static_cast<long long>(whole.data.size()) <= whole.total);
    FUZZ_CHECK(whole.total <= FUZZ_CHUNK_LIMIT);
    if (whole.state == chunk_state::done)
        FUZZ_CHECK(static_cast<long long>(whole.data.size()) == whole.total);
    if (whole.state == chunk_state::failed) FUZZ_CHECK(whole.failure != chunk_failure::none);
    return 0;
}
