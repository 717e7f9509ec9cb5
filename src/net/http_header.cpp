// Pulls the five fields the fetch acts on out of a response head.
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

int decimal_after_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + unsigned(*text - '0');
    return static_cast<int>(value);
}

bool equals_nocase(const char* a, const char* b) {
    return strlen(a) == strlen(b) && starts_with_nocase(a, b);
}

void parse_line(const char* line, int* length, int* chunked, http_header* header) {
    static const char content_length[] = "Content-Length: ";
    static const char location[] = "Location: ";
    static const char connection[] = "Connection: ";
    static const char content_encoding[] = "Content-Encoding: ";
    if (starts_with_nocase(line, content_length)) {
        *length = decimal_after_blanks(line + sizeof content_length - 1);
    } else if (equals_nocase(line, "Transfer-Encoding: chunked")) {
        *chunked = 1;
    } else if (starts_with_nocase(line, location)) {
        copy_field(header->location, sizeof header->location, line + sizeof location - 1);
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
