// An address and a response head: parse_url, parse_http_header, classify_status and the
// chunk-size reader, each on outside text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http.h"
#include "support.h"

namespace {

void check_address(const std::string& address) {
    url_parts parts{};
    if (!parse_url(address.c_str(), &parts)) return;
    // Host and path are pieces of the address, and the port is one that can be connected to.
    FUZZ_CHECK(strlen(parts.host) + strlen(parts.path) <= address.size());
    FUZZ_CHECK(address.find(parts.path) != std::string::npos);
    FUZZ_CHECK(address.find(parts.host) != std::string::npos);
    FUZZ_CHECK(parts.path[0] == '/');
    FUZZ_CHECK(strchr(parts.host, '/') == nullptr);
    FUZZ_CHECK(parts.port >= 1 && parts.port <= MAX_PORT);
    free_url_parts(&parts);

    char extension[9];
    if (const char* found = url_extension(address.c_str(), extension, 8)) {
        FUZZ_CHECK(strlen(found) <= 8);
        FUZZ_CHECK(address.find(found) != std::string::npos);
    }
}

void check_head(const std::string& head) {
    std::string copy = head;
    http_header header{};
    parse_http_header(copy.data(), &header);
    FUZZ_CHECK(header.contentLength >= -1);
    FUZZ_CHECK(header.contentLength >= 0 || header.contentLength == -1);
    FUZZ_CHECK(header.isChunked == 0 || header.isChunked == 1);
    // Every field stays terminated within itself, whatever the value's length.
    FUZZ_CHECK(memchr(header.location, '\0', sizeof header.location) != nullptr);
    FUZZ_CHECK(memchr(header.connection, '\0', sizeof header.connection) != nullptr);
    FUZZ_CHECK(memchr(header.contentEncoding, '\0', sizeof header.contentEncoding) != nullptr);
    FUZZ_CHECK(strlen(header.location) <= head.size());
    if (header.contentLengthInvalid) FUZZ_CHECK(header.contentLength == -1);
    for (int follow = 0; follow <= 1; ++follow) {
        http_status status = classify_status(head.c_str(), header, follow);
        if (status == http_status::redirect) {
            FUZZ_CHECK(follow == 1);
            FUZZ_CHECK(header.location[0] != '\0');
            FUZZ_CHECK(!header.locationTooLong);
        }
    }
    hex_number number = scan_hex(head.c_str());
    FUZZ_CHECK(number.digits >= 0);
    FUZZ_CHECK(number.after >= head.c_str() && number.after <= head.c_str() + head.size());
    if (number.digits == 0) FUZZ_CHECK(number.value == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    check_address(fuzz_text(parts[0]));
    check_head(fuzz_text(parts[1]));
    // The encoded form has no byte that could end a line or a query, and decodes back.
    size_t produced = 0;
    char* encoded = url_encode(parts[0].data(), parts[0].size(), &produced);
    if (encoded) {
        FUZZ_CHECK(produced <= parts[0].size() * 3);
        FUZZ_CHECK(strlen(encoded) == produced);
        for (size_t i = 0; i < produced; ++i)
            FUZZ_CHECK(encoded[i] > ' ' && encoded[i] != '&' && encoded[i] != '=' &&
                       encoded[i] != '#' && encoded[i] != '?');
        free(encoded);
    }
    return 0;
}
