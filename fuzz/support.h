// What the harnesses share: cutting an input into parts, a check that stops the fuzzer with the
// broken rule, a front end that answers nothing, and a scratch folder of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/frontend.h"

// Separates the parts of an input that carries several texts (rules and page, address and
// reply); the seeds and the dictionaries write it so.
inline constexpr std::string_view FUZZ_PART_SEPARATOR = "\n@@\n";

// The first `count` parts of the input (missing ones empty; the last takes the rest).
std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t count);
// The text without its NUL bytes: the readers take C texts.
std::string fuzz_text(std::string_view bytes);

// Prints the rule that did not hold and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void fuzz_fail(const char* rule, const char* file, int line);
#define FUZZ_CHECK(rule) ((rule) ? (void)0 : fuzz_fail(#rule, __FILE__, __LINE__))

// Whether `text` is an item id as a harvest may collect it: 1 to ITEM_ID_MAX_DIGITS decimal
// digits. Written here apart from the harvester's own test, which the harnesses check.
bool fuzz_is_item_id(const char* text);

// A folder of this process under $TMPDIR (made on first use, left for the operating system).
const std::string& fuzz_scratch_dir();

// The front end of a harness: no boxes, check boxes ticked, a list of rows it owns, and a
// count of end_process calls instead of an end.
struct fuzz_frontend : frontend {
    std::vector<item_row*> rows;
    int ended = 0;
    int boxes = 0;

    ~fuzz_frontend() override;
    void clear_rows();
    void status_log(const char*) override {}
    void list_append_row(item_row* row) override { rows.push_back(row); }
    int list_row_count() override { return static_cast<int>(rows.size()); }
    item_row* list_row_at(int index) override;
    void list_set_status(int, const char*) override {}
    void list_ensure_visible(int) override {}
    void set_status_text(int, const char*) override {}
    void show_row_count() override {}
    void update_main_controls() override {}
    void progress_set_range(int, int) override {}
    void progress_set_pos(int) override {}
    void control_show(control_id, bool) override {}
    void control_enable(control_id, bool) override {}
    void control_set_text(control_id, const char*) override {}
    int get_check(control_id) override { return 1; }
    void set_window_title(const char*) override {}
    int message_box(box_owner, const char*, box_icon, box_buttons, const char*) override {
        ++boxes;
        return ANSWER_OK;
    }
    int show_save_dialog(const char*, const char*, const char*, char*, int, char*, int) override {
        return 0;
    }
    void open_web_page(const char*) override {}
    void show_in_file_manager(const char*) override {}
    void end_process(int) override { ++ended; }
    void notify_loader_end(box_owner, int) override {}
};

// The harness's front end, installed as the process's on first use.
fuzz_frontend& fuzz_front();
