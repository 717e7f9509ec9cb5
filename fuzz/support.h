// What the harnesses share: cutting an input into parts, a check that stops the fuzzer with the
// broken rule, ports that answer nothing, and a scratch folder of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ports.h"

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

// The ports of a harness: no boxes (each question is counted and answered OK or Yes), the log
// lines dropped, no file chosen.
struct fuzz_ports : quiet_ports {
    int boxes = 0;

    answer ask(const prompt& question) override {
        ++boxes;
        return question.buttons == box_buttons::ok ? answer::ok : answer::yes;
    }
};

// The harness's ports; on first use the lower layers' log lines are routed to them.
fuzz_ports& fuzz_user();
