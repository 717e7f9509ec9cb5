// The chunked-body decoder, fed bytes without any socket.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/http_chunks.h"

namespace {

struct decoded {
    chunk_event last;  // end, failed or need_input (ran out of input)
    std::string body;
    std::vector<int> sizes;  // chunk_start sizes in order
    chunk_failure failure;
};

// Feeds `pieces` one after another, as separate reads would deliver them.
decoded feed(const std::vector<std::string>& pieces, long long limit = 0) {
    auto d = std::make_unique<chunk_decoder>();
    chunk_decoder_init(d.get(), limit);
    decoded out{chunk_event::need_input, "", {}, chunk_failure::none};
    for (const std::string& piece : pieces) {
        const char* p = piece.data();
        size_t n = piece.size();
        for (;;) {
            chunk_step step = chunk_decoder_step(d.get(), p, n);
            p += step.used;
            n -= step.used;
            out.last = step.event;
            if (step.event == chunk_event::chunk_start) out.sizes.push_back(d->size);
            if (step.event == chunk_event::data) out.body.append(step.data, step.length);
            if (step.event == chunk_event::need_input) {
                EXPECT_EQ(n, 0u);
                break;
            }
            if (step.event == chunk_event::end || step.event == chunk_event::failed) {
                out.failure = d->failure;
                return out;
            }
        }
    }
    return out;
}

const std::string two_chunks = "5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\n\r\n";

TEST(chunk_decoder, decodes_chunks_in_order) {
    decoded d = feed({two_chunks});
    EXPECT_EQ(d.last, chunk_event::end);
    EXPECT_EQ(d.body, "helloabc");
    EXPECT_EQ(d.sizes, (std::vector<int>{5, 3}));

    decoded empty = feed({"0\r\n\r\n"});
    EXPECT_EQ(empty.last, chunk_event::end);
    EXPECT_EQ(empty.body, "");

    decoded trailer = feed({"2\r\nok\r\n0\r\nX-Check: 1\r\nY: 2\r\n\r\n"});
    EXPECT_EQ(trailer.last, chunk_event::end);
    EXPECT_EQ(trailer.body, "ok");

    decoded cases = feed({"2\r\nhi\r\n1A\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n"});
    EXPECT_EQ(cases.body, "hi" + std::string(26, 'z'));
}

TEST(chunk_decoder, every_split_point_gives_the_same_body) {
    const std::string stream = two_chunks;
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        decoded d = feed({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(d.last, chunk_event::end);
        EXPECT_EQ(d.body, "helloabc");
    }
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    decoded d = feed(bytes);
    EXPECT_EQ(d.last, chunk_event::end);
    EXPECT_EQ(d.body, "helloabc");
}

TEST(chunk_decoder, stops_waiting_where_the_stream_ends) {
    // Cut inside a size line, inside data, between chunks and inside the trailer.
    for (const char* part : {"5\r", "5\r\nhel", "5\r\nhello\r\n", "5\r\nhello\r\n0\r\nX: 1\r\n"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(feed({part}).last, chunk_event::need_input);
    }
}

TEST(chunk_decoder, refuses_bad_and_oversized_chunks) {
    decoded negative = feed({"80000000\r\n"});
    EXPECT_EQ(negative.last, chunk_event::failed);
    EXPECT_EQ(negative.failure, chunk_failure::negative_size);

    // Limit 10: one chunk of exactly 10 passes, 11 fails, and so does a total of 11.
    EXPECT_EQ(feed({"a\r\n0123456789\r\n0\r\n\r\n"}, 10).last, chunk_event::end);
    EXPECT_EQ(feed({"b\r\n"}, 10).failure, chunk_failure::too_large);
    decoded total = feed({"6\r\n012345\r\n5\r\n"}, 10);
    EXPECT_EQ(total.failure, chunk_failure::too_large);
    EXPECT_EQ(total.body, "012345");  // the first chunk came through before the refusal

    EXPECT_EQ(feed({std::string(HTTP_BUFFER_SIZE, '0')}).failure, chunk_failure::line_too_long);
    std::string long_trailer = "0\r\n" + std::string(HTTP_BUFFER_SIZE, 'x');
    EXPECT_EQ(feed({long_trailer}).failure, chunk_failure::trailer_too_long);

    // Framing that would pass as a body: no number, a number beyond 32 bits, anything before
    // the digits (another reader takes "1x10" for a chunk of 1, not 16), data longer than its
    // size line said, in one read or split before the byte that is wrong.
    for (const char* line : {"-5\r\n", "\r\n", "zz\r\n", "100000005\r\n", "5 x\r\n", "1x10\r\n",
                             "0x10\r\n", "0X10\r\n", " 10\r\n", "\t5\r\n", "+5\r\n"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(feed({line}).failure, chunk_failure::bad_size_line);
    }
    EXPECT_EQ(feed({"5 ;a=b\r\nhello\r\n0\r\n\r\n"}).last, chunk_event::end);
    EXPECT_EQ(feed({"5\r\nhelloXY0\r\n\r\n"}).failure, chunk_failure::bad_data_end);
    EXPECT_EQ(feed({"5\r\nhello\r", "X"}).failure, chunk_failure::bad_data_end);
    EXPECT_EQ(feed({"5\r\nhello\n0\r\n\r\n"}).failure, chunk_failure::bad_data_end);

    // The failed state is sticky.
    auto d = std::make_unique<chunk_decoder>();
    chunk_decoder_init(d.get(), 0);
    EXPECT_EQ(chunk_decoder_step(d.get(), "ffffffff\r\n", 10).event, chunk_event::failed);
    EXPECT_EQ(chunk_decoder_step(d.get(), "0\r\n\r\n", 5).event, chunk_event::failed);
}

TEST(chunk_decoder, data_read_by_the_caller_is_accounted) {
    auto d = std::make_unique<chunk_decoder>();
    chunk_decoder_init(d.get(), 0);
    chunk_step step = chunk_decoder_step(d.get(), "8\r\nab", 5);
    ASSERT_EQ(step.event, chunk_event::chunk_start);
    step = chunk_decoder_step(d.get(), "ab", 2);
    ASSERT_EQ(step.event, chunk_event::data);
    EXPECT_EQ(d->missing, 6);
    chunk_decoder_took(d.get(), 6);  // the caller read the rest straight into its block
    EXPECT_EQ(d->state, chunk_state::data_end);
    step = chunk_decoder_step(d.get(), "\r\n0\r\n\r\n", 7);
    EXPECT_EQ(step.event, chunk_event::end);
    EXPECT_EQ(d->received, 5 + 6 + 7);
    EXPECT_EQ(d->total, 8);
}

}  // namespace
