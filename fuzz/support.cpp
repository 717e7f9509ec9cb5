/*
 * Cuts raw fuzzer bytes into texts and supplies the failed-check exit, the scratch folder and the
 * shared ports. The folder and the ports are each built once, on first use, and then reused by
 * later inputs in the process.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/shared_state.h"
#include "harvest/harvested_ids.h"

std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    // Stops one part short, so later separators stay in the last part: with count 2,
    // "a\n@@\nb\n@@\nc" gives "a" and "b\n@@\nc".
    while (parts.size() + 1 < count) {
        size_t at = rest.find(FUZZ_PART_SEPARATOR);
        if (at == std::string_view::npos) break;
        parts.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + FUZZ_PART_SEPARATOR.size());
    }
    parts.emplace_back(rest);
    // Pads with empty strings, so a caller may index up to count - 1 whatever the input held.
    parts.resize(count);
    return parts;
}

std::string fuzz_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\0') text += c;
    return text;
}

void fuzz_fail(const char* rule, const char* file, int line) {
    fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, rule);
    abort();
}

bool fuzz_is_item_id(const char* text) {
    const size_t length = strlen(text);
    if (length < 1 || length > ITEM_ID_MAX_DIGITS) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

const std::string& fuzz_scratch_dir() {
    static const std::string dir = [] {
        const char* tmp = getenv("TMPDIR");
        std::string path =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/baobei-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

fuzz_ports& fuzz_user() {
    // Never deleted, so the pointer given to route_log_lines stays valid until the process ends.
    static fuzz_ports* user = [] {
        auto* made = new fuzz_ports;
        route_log_lines(made);
        return made;
    }();
    return *user;
}
