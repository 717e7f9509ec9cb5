// The category harvest without windows: `baobei-cli harvest` and the harvest half of
// `baobei-cli copy --category`.
#pragma once

#include <string>

struct category_harvest;
struct prompt_port;

// After start-up: requests the rules (an error box through `asker` when that fails),
// checks the address (UTF-8) against the category pattern (the dialog's notice when it does not
// match) and runs the direct harvest, its result-box lines on standard error. 1 when the harvest
// ended with at least one id in harvest->ids, 0 otherwise.
int cli_run_harvest(prompt_port* asker, const std::string& utf8_address, category_harvest* harvest);

// The offscreen browser program beside this one (baobei-browser-harvest), which alone starts
// the browser engine.
std::string browser_harvest_program();
