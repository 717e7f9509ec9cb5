// The category harvest without windows, shared by `baobei-cli harvest` and the offscreen browser
// harvest program: start-up with its lines on standard error, the rules and the address check,
// and the result on standard output. Standard output holds only the result.
#pragma once

#include <string>
#include <vector>

#include "app/console_ports.h"
#include "app/startup_exchange.h"
#include "harvest/harvest_state.h"

class workspace;
struct category_harvest;
struct harvest_rules;

// A GBK text as UTF-8 lines on standard error, CR LF as plain line breaks.
void print_error_lines(const char* gbk_text);

// Start-up as in the desktop program (its lines on standard error), then the startup exchange.
// The program goes on, or is to end with the outcome's code: -1 when start-up failed (its box
// shown), the exchange's when the service refuses or cannot be reached.
startup_outcome harvest_console_start_up(workspace& space, const ports& to_user);

// Requests the rules (an error box when that fails) and checks `utf8_address` against the
// category pattern (the dialog's notice when it does not match), both through `asker`. The
// rules, with the address as read (GBK) in *address, or null.
const harvest_rules* harvest_console_prepare(prompt_port* asker, const std::string& utf8_address,
                                             std::string* address);

// The result box of a harvest without windows: its lines on standard error as they come; the
// result itself is left to the caller, who learns whether the harvest reached it.
struct console_harvest_view : harvest_view {
    bool login_option = false;  // what the dialog would show, for the no-items hint
    bool result_shown = false;  // the harvest ended with its result

    void clear_result() override {}
    void append_result_line(const char* text) override { print_error_lines(text); }
    void set_count_label(const char*) override {}
    void enable_add_button(bool) override {}
    bool login_option_shown() override { return login_option; }
    void show_result(const category_harvest&) override { result_shown = true; }
};

// Whether the harvest found any item; when not, "共 0 个宝贝" on standard error.
bool harvest_found_items(const category_harvest& harvest);

// The item page address of every id, one a line, and "共 N 个宝贝" on standard output.
void print_harvest_result(const category_harvest& harvest);
