// The direct harvest's fetch and pause on the GUI thread. The harvest runs inside the harvest
// button's handling, but the windows keep painting: a page is fetched on a helper thread while
// the GUI thread runs an event loop, and the pause runs one too. Clicks and keys are held back
// until the harvest is over, as they would queue behind a busy window.
#pragma once

struct http_result;

// http_get(address, cookie, 1, 0) on a helper thread (on this one when none can be started).
// Never null; the caller frees with http_result_free.
http_result* gui_harvest_fetch(const char* address, const char* cookie);
// Waits `milliseconds` while the windows keep painting.
void gui_harvest_pause(int milliseconds);
