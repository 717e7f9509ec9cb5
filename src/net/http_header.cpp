// Pulls the five fields the fetch acts on out of a response head.
#include <strings.h>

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

// The value of a field line whose name is `name` (matched without regard to case), without the
// blanks and TABs around it; null for a line of another field. A blank before the colon makes
// no field name: such a line is no field of ours.
const char* field_value(char* line, const char* name) {
    size_t length = strlen(name);
    if (strncasecmp(line, name, length) != 0 || line[length] != ':') return nullptr;
    char* value = line + length + 1;
    while (is_blank(*value)) ++value;
    char* end = value + strlen(value);
    while (end > value && is_blank(end[-1])) --end;
    *end = '\0';
    return value;
}

void parse_line(char* line, int* length, int* chunked, http_header* header) {
    const char* value;
    if ((value = field_value(line, "Content-Length"))) {
        parse_length(value, length, header);
    } else if ((value = field_value(line, "Transfer-Encoding"))) {
        // "gzip, chunked" is a coding this client does not undo: not chunked alone.
        *chunked = strcasecmp(value, "chunked") == 0 ? 1 : 0;
    } else if ((value = field_value(line, "Location"))) {
        parse_location(value, header);
    } else if ((value = field_value(line, "Connection"))) {
        copy_field(header->connection, sizeof header->connection, value);
    } else if ((value = field_value(line, "Content-Encoding"))) {
        copy_field(header->contentEncoding, sizeof header->contentEncoding, value);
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
