// The browser path of the category harvest in a browser window nobody sees, for the command
// line: where the desktop program would show the window to the user (a login or security page,
// a page that is not a category page, a load error), the harvest ends instead, naming the page.
#pragma once

#include <string>

#include "harvest/harvest_state.h"

struct harvest_rules;

// Longest time without progress (a page taken) before the harvest gives up: a page that never
// shows the end of its list, or keeps changing or loading without doing so, keeps the desktop
// harvest waiting for the user.
inline constexpr int OFFSCREEN_IDLE_TIMEOUT_MS = 60000;

// Harvests `address` (GBK, accepted by the category pattern) with `rules` in an offscreen
// browser window, the result-box lines and the document diagnostics on standard error. 1 when
// the harvest ended with its result (the ids in harvest->ids), 0 otherwise (also when
// `idle_timeout_ms` passed without progress or `deadline_ms` since the start). Needs the
// application object; creates and destroys the browser window.
int offscreen_browser_harvest(const std::string& address, const harvest_rules& rules,
                              category_harvest* harvest, int idle_timeout_ms,
                              long long deadline_ms = HARVEST_DEADLINE_MS);
