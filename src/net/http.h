// The program's own HTTP client: parsed addresses and response heads, and the fetch into memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Receive buffer of one attempt; the whole response head must arrive within it.
inline constexpr int HTTP_BUFFER_SIZE = 8192;
// The port fetched over TLS also when the address says "http:"; an "https:" address is fetched
// over TLS on any port.
inline constexpr int HTTPS_PORT = 443;
// Largest port an address may name; 0 and larger numbers make the address unusable.
inline constexpr int MAX_PORT = 65535;
// Largest body accepted, for a declared length and for a body read until the connection ends.
inline constexpr long HTTP_MAX_BODY = 10485760;
// Longest a whole page fetch may take, retry and redirect included: the time-out of each read
// alone lets a server that trickles a byte at a time hold a fetch for ever.
inline constexpr int HTTP_PAGE_DEADLINE_MS = 120000;

// A parsed address; the record is the caller's, free_url_parts releases the two texts.
struct url_parts {
    char* host;  // heap text, as written in the address
    char* path;  // heap text from the first "/" after the host: path, query and fragment
    int port;    // explicit port, else 443 for "https:" and 80 otherwise
    int tls;     // 1 for an "https:" address (any case): TLS whatever the port
};

// The five response-head fields the fetch acts on, and two findings about them. Zero the record
// before parsing.
struct http_header {
    int contentLength;   // -1 when the head has none
    int isChunked;       // 1 for "Transfer-Encoding: chunked"
    char location[512];  // values longer than a field are cut at the field
    char connection[16];
    char contentEncoding[32];
    int contentLengthInvalid;  // 1 when Content-Length has no digits or exceeds INT_MAX
    int locationTooLong;       // 1 when Location was cut: it is then never followed
};

// Why a fetch failed.
enum http_error_kind {
    HTTP_NO_ERROR = 0,       // it did not (success)
    HTTP_REQUEST_ERROR = 1,  // address, connection or sending
    HTTP_REPLY_ERROR = 2,    // the reply was refused or broke off
};

// Outcome of http_get; the caller owns it and releases it with http_result_free.
struct http_result {
    int success;                 // 1 when the body was received completely
    char* head_text;             // status line and header lines, set as soon as a head arrived
    char* body;                  // body bytes and one zero byte; set only on success
    int body_length;             // body bytes, the zero byte not counted
    http_error_kind error_kind;  // HTTP_NO_ERROR on success
    char* error_message;         // GBK message, null on success
};

// Splits an address ("http…" or "//…", a "/" after the host) into host, path, port and
// whether it asks for TLS: 1 parsed, 0 not (nothing allocated). An explicit port is its leading
// digits and must lie in 1..MAX_PORT. The scheme is read without regard to case.
[[nodiscard]] int parse_url(const char* address, url_parts* parts);
void free_url_parts(url_parts* parts);
// Cuts `head` (a modifiable copy) into lines and fills `header`.
void parse_http_header(char* head, http_header* header);
// A chunk-size line read as hexadecimal: an optional "0x", blanks, then digits while they last.
struct hex_number {
    int value;          // the low 32 bits of the digits as a signed value; 0 without digits
    int digits;         // hexadecimal digits read
    int overflow;       // 1 when the digits need more than 32 bits (value keeps the low ones)
    const char* after;  // the first byte after the digits
};
hex_number scan_hex(const char* text);
// Form-encodes `length` bytes; caller frees. `produced` may be null.
char* url_encode(const char* text, size_t length, size_t* produced);
// The same as a text; empty when it cannot be made.
std::string url_encoded(const std::string& text);
// The extension of the address's last segment (after its last ".", up to "?" or "#"), at most
// `size` bytes of it and a terminator into `out` (size + 1 bytes). Returns out, or null when
// the last segment has no ".".
char* url_extension(const char* address, char* out, size_t size);

// The code of a status line "HTTP/1.0 NNN" or "HTTP/1.1 NNN", the reason phrase after a blank
// optional ("HTTP/1.1 200" and "HTTP/1.1 200 ok" alike); -1 for anything else.
int status_code_of(const char* reply);
// What a reply's status line asks for. An interim answer (1xx but 101) is followed by the real
// one. A 301/302 counts as a redirect only when it is to be followed and names a location;
// redirect_too_long when that location did not fit its field.
enum class http_status { ok, interim, redirect, redirect_too_long, not_found, other };
http_status classify_status(const char* reply, const http_header& header, int follow_redirect);
// How much of an unexpected reply its failure message quotes.
inline constexpr size_t STATUS_QUOTE = 256;

// Fetches `url` into memory. `cookie` may be null. Always returns a result (caller frees): when
// not even that can be allocated, the process ends with the out-of-memory message.
[[nodiscard]] http_result* http_get(const char* url, const char* cookie, int useKeepAlive,
                                    int noRedirect);
void http_result_free(http_result* result);
struct http_result_deleter {
    void operator()(http_result* result) const { http_result_free(result); }
};
using http_result_ptr = std::unique_ptr<http_result, http_result_deleter>;
// Replaces the whole-fetch deadline (tests); <= 0 restores HTTP_PAGE_DEADLINE_MS.
void http_set_deadline(int ms);
int http_deadline_ms();
// Moves the port on which "http:" addresses are fetched over TLS elsewhere (tests, whose servers
// cannot take 443); <= 0 restores 443.
void http_set_tls_port(int port);
