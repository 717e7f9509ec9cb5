// Finding the picture addresses of a description and a wireless description: the nine
// description patterns and the wireless pattern, matched by hand in one left-to-right pass per
// pattern, so that the work stays linear in the text's length whatever the text holds (a regular
// expression engine rescans an unclosed "<img " tag from every "<img " in it).
//
// The patterns, matched case-insensitively (ASCII letters only, as bytes), group 1 the address:
//   1-3  <img [^>]*src[ ]*=[ ]*Q((http[s]?:)?//[^E]*)  Q: ["]+[ ]* / [']+[ ]* / none
//   4-6  background[ ]*=[ ]*Q((http[s]?:)?//[^E]*)
//   7-9  background[ ]*:[ ]*url[ ]*\([ ]*Q((http[s]?:)?//[^E]*)
//        E: '"' after a double quote, '\'' after a single one, " |>" or ')' without
//   wireless  <img[^>]*>((http[s]?:)?//[^<]*)</img>
// Each search starts where the previous match ended, as repeated regular expression searches do.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// What a scan reports to and asks of its caller.
struct scan_control {
    // Asked every ADDRESS_SCAN_CHECK_BYTES bytes looked at (may be empty); 0 ends the scan.
    std::function<int()> go_on;
    size_t visits = 0;  // bytes looked at so far, added up over every scan given this
};

// Calls `found(context, address)` for every match of the description patterns, in pattern order
// and text order; `address` views `text`. Returns 1, or 0 when `go_on` asked to stop.
[[nodiscard]] int scan_desc_addresses(std::string_view text, scan_control* control,
                                      void (*found)(void* context, std::string_view address),
                                      void* context);
// The same for the wireless pattern.
[[nodiscard]] int scan_wireless_addresses(std::string_view text, scan_control* control,
                                          void (*found)(void* context, std::string_view address),
                                          void* context);
