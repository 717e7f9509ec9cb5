// Pulls the five fields the fetch acts on out of a response head.
#include <climits>
#include <cstring>

#include "net/http.h"
#include "util/text.h"

namespace {

// Copies the value into a fixed field, cut at the field so nothing is written past it.
void copy_field(char* field, size_t field_size, const char* value) {
    size_t length = strlen(value);
    if (length >= field_size) length = field_size - 1;
    memcpy(field, value, length);
    field[length] = '\0';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The decimal value of the leading digits after blanks; false when there are none (a sign,
// a word) or when they exceed INT_MAX: read as 0 or wrapped, they would frame the body wrongly.
bool decimal_after_blanks(const char* text, int* value) {
    while (is_blank(*text)) ++text;
    long long number = 0;
    const char* digits = text;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        if (number > INT_MAX) return false;
    }
    if (text == digits) return false;
    *value = static_cast<int>(number);
    return true;
}

bool equals_nocase(const char* a, const char* b) {
    return strlen(a) == strlen(b) && starts_with_nocase(a, b);
}

void parse_length(const char* value, int* length, http_header* header) {
    header->contentLengthInvalid = decimal_after_blanks(value, length) ? 0 : 1;
    if (header->contentLengthInvalid) *length = -1;
}

// A location that does not fit is cut and flagged: a cut address is another address, so the
// flag keeps it from being followed.
void parse_location(const char* value, http_header* header) {
    header->locationTooLong = strlen(value) >= sizeof header->location ? 1 : 0;
    copy_field(header->location, sizeof header->location, value);
}

void parse_line(const char* line, int* length, int* chunked, http_header* header) {
    static const char content_length[] = "Content-Length: ";
    static const char location[] = "Location: ";
    static const char connection[] = "Connection: ";
    static const char content_encoding[] = "Content-Encoding: ";
    if (starts_with_nocase(line, content_length)) {
        parse_length(line + sizeof content_length - 1, length, header);
    } else if (equals_nocase(line, "Transfer-Encoding: chunked")) {
        *chunked = 1;
    } else if (starts_with_nocase(line, location)) {
        parse_location(line + sizeof location - 1, header);
    } else if (starts_with_nocase(line, connection)) {
        copy_field(header->connection, sizeof header->connection, line + sizeof connection - 1);
    } else if (starts_with_nocase(line, content_encoding)) {
        copy_field(header->contentEncoding, sizeof header->contentEncoding,
                   line + sizeof content_encoding - 1);
    }
}

}  // namespace

void parse_http_header(char* head, http_header* header) {
    int length = -1;
    int chunked = 0;
    char* cursor = head;
    while (cursor) {
        char* line = split_next(&cursor, "\r\n");
        if (line && *line) parse_line(line, &length, &chunked, header);
    }
    header->contentLength = length;
    header->isChunked = chunked;
}
