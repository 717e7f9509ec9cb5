// Finding the image addresses of a list in a description in time linear in the text's length,
// however many addresses the list holds (a description may name a hundred thousand images).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The scan asks whether to go on after this many bytes (per delimiter class).
inline constexpr size_t ADDRESS_SCAN_CHECK_BYTES = 65536;

// One occurrence of an address of the list.
struct address_hit {
    size_t start;   // byte offset in the text
    size_t length;  // the address's length
    int index;      // its place in the list
};

// The occurrences of the list's addresses (heap texts) in `text`, left to right and never
// overlapping; where several begin at one place, the longest wins. An occurrence counts where it
// ends at a byte that ends an address in the description patterns ('"', '\'', ' ', '|', '>',
// ')', '<') or at the end of the text, so that an address is never found as the beginning of a
// longer one; a scheme-relative address ("//...") does not count right after a ':', where it is
// the end of an absolute one.
// `go_on` (may be null) is called every ADDRESS_SCAN_CHECK_BYTES bytes; when it returns 0 the
// scan ends, `*stopped` is set and nothing is returned.
std::vector<address_hit> find_addresses(const std::string& text,
                                        const std::vector<std::string>& addresses,
                                        const std::function<int()>& go_on, bool* stopped);
