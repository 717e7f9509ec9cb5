// Address parsing, response-head parsing and the address helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http.h"

namespace {

// Checks the address and response-head parsers mostly through tables of inputs and expected
// results, in which the malformed rows matter as much as the good ones. A loop over a table names
// its row with SCOPED_TRACE, so a failure shows the input that caused it. Heads mostly go through
// the parse helper, which hands the parser a zeroed record and a writable buffer. Ownership
// differs by function: parse_url fills strings that free_url_parts releases, url_encode returns
// memory for the caller to free, and url_extension writes into the caller's own buffer. The tests
// share no state, so their order does not matter.
struct url_case {
    const char* address;
    int parsed;
    const char* host;
    const char* path;
    int port;
    int tls;
};

TEST(parse_url, accepts_the_forms_it_knows_and_nothing_else) {
    // An empty host is accepted, but a missing path is not. Port digits are read up to the first
    // other character, so 12ab gives 12. The two rows marked with powers of two would wrap round
    // to port 80 in 64 or 32 bits, so the range has to hold for the number as written.
    const url_case cases[] = {
        {"http://h.example/a?b=1#c", 1, "h.example", "/a?b=1#c", 80, 0},
        {"https://h.example/a?b=1#c", 1, "h.example", "/a?b=1#c", 443, 1},
        {"http://h.example:8080/x", 1, "h.example", "/x", 8080, 0},
        {"HTTPS://h.example/x", 1, "h.example", "/x", 443, 1},    // the scheme in any case
        {"https://h.example:80/x", 1, "h.example", "/x", 80, 1},  // TLS whatever the port
        {"https://h.example:8443/x", 1, "h.example", "/x", 8443, 1},
        {"http://h.example:443/x", 1, "h.example", "/x", 443, 0},  // the fetch: TLS by its port
        {"//img.example/p.jpg", 1, "img.example", "/p.jpg", 80, 0},
        {"http://:81/x", 1, "", "/x", 81, 0},
        {"http:///x", 1, "", "/x", 80, 0},
        {"http://h.example:12ab/x", 1, "h.example", "/x", 12, 0},
        // Ports: 1 to 65535 only; an empty port, 0 or a larger number would connect elsewhere.
        {"http://h.example:1/x", 1, "h.example", "/x", 1, 0},
        {"http://h.example:65535/x", 1, "h.example", "/x", 65535, 0},
        {"http://h.example:000080/x", 1, "h.example", "/x", 80, 0},
        {"http://h.example:/x", 0, nullptr, nullptr, 0, 0},
        {"http://h.example:0/x", 0, nullptr, nullptr, 0, 0},
        {"http://h.example:65536/x", 0, nullptr, nullptr, 0, 0},
        {"http://h.example:99999999999/x", 0, nullptr, nullptr, 0, 0},
        {"http://h.example:18446744073709551696/x", 0, nullptr, nullptr, 0, 0},  // 2^64 + 80
        {"http://h.example:4294967376/x", 0, nullptr, nullptr, 0, 0},            // 2^32 + 80
        {"http://:/x", 0, nullptr, nullptr, 0, 0},
        {"ftp://h.example/x", 0, nullptr, nullptr, 0, 0},
        {"http://h.example", 0, nullptr, nullptr, 0, 0},
        {"h.example/x", 0, nullptr, nullptr, 0, 0},
        {"http:/", 0, nullptr, nullptr, 0, 0},
        {"", 0, nullptr, nullptr, 0, 0},
    };
    for (const url_case& c : cases) {
        SCOPED_TRACE(c.address);
        // Both pointers start null and must still be null after a rejected address, so such a row
        // has nothing to release and skips free_url_parts.
        url_parts parts{};
        // An ASSERT, because the checks below read strings that exist only when parsing succeeded.
        ASSERT_EQ(parse_url(c.address, &parts), c.parsed);
        if (!c.parsed) {
            EXPECT_EQ(parts.host, nullptr);
            EXPECT_EQ(parts.path, nullptr);
            continue;
        }
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_STREQ(parts.path, c.path);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.tls, c.tls);
        free_url_parts(&parts);
        // Releasing also clears the pointers, so no dangling address stays in the record.
        EXPECT_EQ(parts.host, nullptr);
        EXPECT_EQ(parts.path, nullptr);
    }
}

// The head is taken by value because the parser wants a writable buffer. That buffer is gone when
// parse returns, so the tests rely on the record holding its own copies of the values.
http_header parse(std::string head) {
    http_header header;
    // Zero is not the default of every field: contentLength has to come back as -1 when no length
    // was sent, so the parser must set it itself.
    memset(&header, 0, sizeof header);
    parse_http_header(head.data(), &header);
    return header;
}

TEST(parse_http_header, reads_the_five_fields_ignoring_case) {
    http_header h = parse(
        "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nTransfer-Encoding: Chunked\r\n"
        "LOCATION: http://x.example/A\r\nConnection: Keep-Alive\r\nContent-Encoding: gzip");
    EXPECT_EQ(h.contentLength, 12);
    EXPECT_EQ(h.isChunked, 1);
    EXPECT_STREQ(h.location, "http://x.example/A");  // values keep their case
    EXPECT_STREQ(h.connection, "Keep-Alive");
    EXPECT_STREQ(h.contentEncoding, "gzip");
}

TEST(parse_http_header, absent_or_unrecognised_lines_leave_the_defaults) {
    // The second head ends in a field name with no colon, so the search for one has to stop at the
    // end of the text.
    const char* heads[] = {
        "HTTP/1.1 200 OK",
        // A coding this client does not undo; a blank before the colon makes no field name;
        // other fields whose names begin or end like ours.
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nConnection : close\r\n"
        "Content-Length : 5\r\nX-Content-Length: 5\r\nContent-Lengths: 5\r\nTransfer-Encoding",
    };
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        http_header h = parse(head);
        EXPECT_EQ(h.contentLength, -1);
        EXPECT_EQ(h.isChunked, 0);
        EXPECT_STREQ(h.connection, "");
    }
}

// Field names in any case, values with or without blanks and TABs around them.
TEST(parse_http_header, fields_as_senders_write_them) {
    // A row sends a single field, and its other columns hold the defaults: -1, 0 and empty
    // strings. Blanks and TABs are dropped at both ends of a value but kept inside it, as in the
    // address ending in a b.
    struct {
        const char* line;
        int length;
        int chunked;
        const char* connection;
        const char* location;
    } cases[] = {
        {"Transfer-Encoding:chunked", -1, 1, "", ""},
        {"Transfer-Encoding:   chunked", -1, 1, "", ""},
        {"Transfer-Encoding: chunked ", -1, 1, "", ""},
        {"transfer-encoding:\tCHUNKED\t \t", -1, 1, "", ""},
        {"Content-Length:5", 5, 0, "", ""},
        {"CONTENT-LENGTH:\t 5 \t", 5, 0, "", ""},
        {"Connection:close", -1, 0, "close", ""},
        {"connection: \tkeep-alive  ", -1, 0, "keep-alive", ""},
        {"Location:\t http://x.example/a b \t", -1, 0, "", "http://x.example/a b"},
        {"Location:", -1, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test has no line break after it, so the end of the text must end a field
        // as well.
        http_header h = parse(std::string("HTTP/1.1 200\r\n") + c.line);
        EXPECT_EQ(h.contentLength, c.length);
        EXPECT_EQ(h.isChunked, c.chunked);
        EXPECT_STREQ(h.connection, c.connection);
        EXPECT_STREQ(h.location, c.location);
    }
    // A later Transfer-Encoding line overrides, as for every field.
    EXPECT_EQ(
        parse("HTTP/1.1 200\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip").isChunked,
        0);
}

TEST(status_code_of, reads_the_code_with_or_without_a_reason_phrase) {
    // The accepted rows have version 1.0 or 1.1 in either case, one blank, and three digits from
    // 100 up, followed by a blank, a line break or the end. The other rows each break one of these
    // and give -1.
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 200", 200},
        {"HTTP/1.1 200\r\nContent-Length: 1", 200},
        {"http/1.0 404 Not Found", 404},
        {"HTTP/1.1 200 Fine", 200},
        {"HTTP/1.1 100 Continue\r\n", 100},
        {"HTTP/1.1 2000 OK", -1},
        {"HTTP/1.1 20 OK", -1},
        {"HTTP/1.1 200OK", -1},
        {"HTTP/1.1  200 OK", -1},
        {"HTTP/1.2 200 OK", -1},
        {"HTTP/2 200", -1},
        {"HTTP/1.1 099 Low", -1},
        {"ICY 200 OK", -1},
        {"", -1},
    };
    for (const auto& [line, code] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(status_code_of(line), code);
    }
    http_header none{};
    EXPECT_EQ(classify_status("HTTP/1.1 100 Continue", none, 1), http_status::interim);
    EXPECT_EQ(classify_status("HTTP/1.1 103 Early Hints", none, 1), http_status::interim);
    // Unlike 100 or 103, a 101 is not followed by a final response in the same protocol, so it
    // must not be skipped as interim.
    EXPECT_EQ(classify_status("HTTP/1.1 101 Switching Protocols", none, 1), http_status::other);
    EXPECT_EQ(classify_status("HTTP/1.1 199", none, 1), http_status::interim);
    EXPECT_EQ(classify_status("HTTP/1.1 200", none, 1), http_status::ok);
}

TEST(parse_http_header, later_lines_win_and_blank_runs_are_skipped) {
    http_header h = parse(
        "HTTP/1.1 200 OK\n\n\r\r\nContent-Length: 7\r\nContent-Length:  9x\r\n"
        "Connection: a\r\nConnection: close");
    // The second length replaces the 7, and its digits are read up to the x, so 9x counts as a
    // valid 9.
    EXPECT_EQ(h.contentLength, 9);
    EXPECT_EQ(h.contentLengthInvalid, 0);
    EXPECT_STREQ(h.connection, "close");
}

TEST(parse_http_header, a_length_that_is_no_number_or_too_large_is_marked_invalid) {
    // The largest length accepted is 2147483647, the top of a 32-bit int; one more is refused.
    // 4294967301 is 2^32 + 5 and would pass as 5 if it were cut to 32 bits.
    const std::pair<const char*, int> cases[] = {
        {"none", -1},       {"-5", -1}, {"9223372036854775808", -1}, {"4294967301", -1},
        {"2147483648", -1}, {"", -1},   {"2147483647", 2147483647},  {" 0", 0},
    };
    for (const auto& [value, length] : cases) {
        SCOPED_TRACE(value);
        http_header h = parse(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + value);
        EXPECT_EQ(h.contentLength, length);
        // A contentLength of -1 is also what a head without the field gives; the flag tells a bad
        // length from a missing one.
        EXPECT_EQ(h.contentLengthInvalid, length == -1 ? 1 : 0);
    }
    // A later valid line overrides, as for every field.
    EXPECT_EQ(
        parse("HTTP/1.1 200 OK\r\nContent-Length: -5\r\nContent-Length: 3").contentLengthInvalid,
        0);
}

TEST(parse_http_header, long_values_are_cut_at_their_field) {
    // Each value is longer than its field holds: 600 against 511, 40 against 15 and 100 against
    // 31.
    std::string location(600, 'L'), connection(40, 'C'), encoding(100, 'E');
    // Guard bytes around the record show nothing is written past a field.
    struct {
        http_header h;
        char guard[64];
    } area;
    memset(&area, 0, sizeof area);
    // G occurs in none of the three fill letters, so a byte written past the record shows up. The
    // guard has no terminator, hence the explicit size when it is compared.
    memset(area.guard, 'G', sizeof area.guard);
    std::string head = "HTTP/1.1 200 OK\r\nLocation: " + location +
                       "\r\nConnection: " + connection + "\r\nContent-Encoding: " + encoding;
    parse_http_header(head.data(), &area.h);
    EXPECT_EQ(std::string(area.h.location), location.substr(0, 511));
    EXPECT_EQ(area.h.locationTooLong, 1);  // so the cut address is never followed
    EXPECT_EQ(std::string(area.h.connection), connection.substr(0, 15));
    EXPECT_EQ(std::string(area.h.contentEncoding), encoding.substr(0, 31));
    EXPECT_EQ(std::string(area.guard, sizeof area.guard), std::string(64, 'G'));
}

TEST(scan_hex, reads_chunk_size_lines) {
    // Leading blanks and one 0x prefix are skipped, and reading stops at the first character that
    // is no hex digit. Text without digits gives 0, the same value as a real 0.
    const std::pair<const char*, int> cases[] = {
        {"1a", 26},   {"1A;name=value", 26}, {"", 0},          {"0x10", 16},
        {"0X10", 16}, {" \t ff", 255},       {"zz", 0},        {"7fffffff", 0x7fffffff},
        {"0", 0},     {"1\r\n", 1},          {"100000000", 0},  // low 32 bits kept
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(scan_hex(text).value, value);
    }
    // 80000000 sets the top bit of a 32-bit int, so the value turns negative; 7fffffff above is
    // the largest that stays positive.
    EXPECT_LT(scan_hex("80000000").value, 0);
    EXPECT_LT(scan_hex("ffffffff").value, 0);

    // What a strict reader of size lines needs besides the value.
    hex_number n = scan_hex("0x1A;ext");
    EXPECT_EQ(n.value, 26);
    // The 0x prefix is not counted. A count of 0 is what tells text without a number, such as -5,
    // from a size of 0.
    EXPECT_EQ(n.digits, 2);
    EXPECT_EQ(n.overflow, 0);
    EXPECT_STREQ(n.after, ";ext");
    EXPECT_EQ(scan_hex("-5").digits, 0);
    // The value needs 33 bits and its low 32 would read as 5, so only this flag shows that the
    // size is wrong.
    EXPECT_EQ(scan_hex("100000005").overflow, 1);
    EXPECT_EQ(scan_hex("000000000005").overflow, 0);  // leading zeros do not overflow
}

TEST(url_encode, encodes_everything_but_the_safe_bytes) {
    size_t produced = 99;
    char* out = url_encode("a b~", 4, &produced);
    EXPECT_STREQ(out, "a+b%7E");
    // The starting 99 shows that the count is really written: a and + take one byte each, b one,
    // and %7E three, which makes 6.
    EXPECT_EQ(produced, 6u);
    free(out);

    // Bytes such as 0xD6 are negative where char is signed, yet must come out as exactly two hex
    // digits. The dash also ends the \xD0 escape; a hex digit in its place would be read as part
    // of it.
    const char gbk[] = "\xD6\xD0-._09AZaz/:?&=";
    out = url_encode(gbk, strlen(gbk), nullptr);
    EXPECT_STREQ(out, "%D6%D0-._09AZaz%2F%3A%3F%26%3D");
    free(out);

    // The count decides, not the terminator.
    out = url_encode("a\0b", 3, &produced);
    EXPECT_STREQ(out, "a%00b");
    EXPECT_EQ(produced, 5u);
    free(out);

    // Null input gives null whatever the count, while empty input gives an empty string that still
    // has to be freed.
    EXPECT_EQ(url_encode(nullptr, 3, &produced), nullptr);
    out = url_encode("", 0, &produced);
    EXPECT_STREQ(out, "");
    free(out);
}

TEST(url_extension, takes_the_last_segments_extension) {
    // Only a dot after the last slash counts, so a.dir/p has no extension, and an address without
    // a slash has none either.
    struct {
        const char* address;
        const char* extension;  // null: none
    } cases[] = {
        {"http://i.example/a/p.JPG?x=1", "JPG"},
        {"http://i.example/a/p.png#frag", "png"},
        {"http://i.example/a/p.tar.gz", "gz"},
        {"http://i.example/a/p.jpg?v=1.2", "2"},  // the last dot, even in the query
        {"http://i.example/a.dir/p", nullptr},
        {"p.jpg", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        char out[8];
        memset(out, 'Z', sizeof out);  // the terminator must come from url_extension
        // The size is the number of characters without the terminator, so the buffer needs one
        // byte more: 7 and the terminator fill the 8.
        const char* got = url_extension(c.address, out, 7);
        if (!c.extension) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_EQ(got, out);
            EXPECT_STREQ(out, c.extension);
        }
    }
    char out[8];
    memset(out, 'Z', sizeof out);
    url_extension("http://i.example/p.abcdefghij", out, 7);  // cut at size, then terminated
    EXPECT_STREQ(out, "abcdefg");
}

}  // namespace
