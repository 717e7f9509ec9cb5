// The offscreen browser program's answers as the command line reads them: the input's first byte
// sets the size of the pieces it arrives in, the rest is the answer. It checks what the reader
// promises: it ends done or refused or wanting more, never takes bytes past an answer, keeps the
// number of texts and their sizes within the limits, and reads the same however the bytes are
// cut; an answer it read, written again, reads back the same.
#include <string>
#include <string_view>

#include "acquire/page_limits.h"
#include "acquire/page_visit.h"
#include "acquire/page_visit_wire.h"
#include "support.h"

namespace {

struct reading {
    bool done, failed;
    size_t used;
    page_visit visit;
};

reading read_in_pieces(std::string_view bytes, size_t piece) {
    page_visit_reader reader;
    size_t used = 0;
    while (used < bytes.size() && !reader.done() && !reader.failed()) {
        const size_t took = reader.feed(bytes.substr(used, piece));
        FUZZ_CHECK(took <= piece);
        used += took;
    }
    return {reader.done(), reader.failed(), used, reader.visit()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const reading cut = read_in_pieces(bytes, piece);
    const reading whole = read_in_pieces(bytes, bytes.size() ? bytes.size() : 1);
    FUZZ_CHECK(!(cut.done && cut.failed));
    FUZZ_CHECK(cut.done == whole.done && cut.failed == whole.failed);
    if (!cut.done) return 0;
    FUZZ_CHECK(cut.used == whole.used);
    FUZZ_CHECK(cut.visit.texts == whole.visit.texts && cut.visit.address == whole.visit.address);
    FUZZ_CHECK(cut.visit.texts.size() <= PAGE_VISIT_ANSWERS_MAX + 1);
    for (const std::string& text : cut.visit.texts) FUZZ_CHECK(text.size() <= PAGE_TEXT_MAX_BYTES);
    // An answer read, written again, reads back the same.
    const std::string again = page_visit_encode(cut.visit);
    const reading second = read_in_pieces(again, again.size());
    FUZZ_CHECK(second.done && second.used == again.size());
    FUZZ_CHECK(second.visit.result == cut.visit.result && second.visit.texts == cut.visit.texts);
    return 0;
}
