// A copy of the demo catalogue for the page source's tests: its item pages in the three forms,
// two of them for logged-in visitors only and one behind a security check (the demo's own
// login page and check, which leave a cookie and lead back), a page whose data comes by XHR and
// fetch, and a page without any data.
#pragma once

#include <string>

struct temp_dir;

// The demo's items in their three forms.
inline constexpr const char* PAGE_PHONE = "608112340101";
inline constexpr const char* PAGE_TMALL = "608112340102";
inline constexpr const char* PAGE_TAOBAO = "608112340103";
inline constexpr const char* PAGE_PHONE_2 = "608112340104";
// Behind the login page /login.html (cookie demo_login), and the security check
// /sec/check.html (cookie demo_verified).
inline constexpr const char* PAGE_MEMBERS = "608112340105";
inline constexpr const char* PAGE_MEMBERS_2 = "608112340108";
inline constexpr const char* PAGE_CHECKED = "608112340106";
// www/calls.html: PAGE_PHONE's data by XHR, its description by fetch. www/nothing.html: no data.
inline constexpr const char* PAGE_CALLS = "/calls.html";
inline constexpr const char* PAGE_NOTHING = "/nothing.html";

// Writes the catalogue into `catalogue` (an empty folder).
void write_page_catalogue(const temp_dir& catalogue);
