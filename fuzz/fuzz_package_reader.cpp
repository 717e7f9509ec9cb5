// The package reader on any file: read with the input's own piece size and with the default one,
// it must give the same head, items, problems and verdict wherever the pieces are cut, and the
// same as its plain path (UTF-16 decoded a piece at a time, then parsed) and with or without its
// widest step; items come in line order after the head, and their text is never more than the
// file could hold.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/package_reader.h"
#include "support.h"

namespace {

// The most an item may be read twice per input: the fuzzer's inputs are small, the file is not.
constexpr int ITEMS_AT_MOST = 10000;

struct reading {
    int opened = 0;
    int last = 0;  // the last next() result
    std::string error;
    std::vector<std::string> keys;
    std::vector<long> lines;
    std::vector<std::vector<std::string>> fields;
    std::vector<std::string> problems;  // "line key reason" of items and of the file
    size_t text_bytes = 0;
};

reading read_all(const std::string& path, size_t piece, bool plain = false, bool wide = true) {
    reading r;
    package_reader reader(piece, plain, wide);
    r.opened = reader.open(path);
    if (r.opened != 1) {
        r.error = reader.error();
        return r;
    }
    r.keys = reader.head().keys;
    package_item item;
    for (int n = 0; n < ITEMS_AT_MOST && (r.last = reader.next(&item)) == 1; n++) {
        FUZZ_CHECK(item.line >= reader.head().first_item_line);
        FUZZ_CHECK(r.lines.empty() || item.line > r.lines.back());
        r.lines.push_back(item.line);
        r.fields.push_back(item.fields);
        for (const std::string& field : item.fields) r.text_bytes += field.size();
        for (const package_problem& p : item.problems)
            r.problems.push_back(std::to_string(p.line) + " " + p.key + " " + p.reason);
    }
    for (const package_problem& p : reader.problems())
        r.problems.push_back(std::to_string(p.line) + " " + p.key + " " + p.reason);
    r.error = reader.error();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte cuts the file into pieces of 1 to 64 bytes.
    const size_t piece = 1 + data[0] % 64;
    const std::string path = fuzz_scratch_dir() + "/package.csv";
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(fwrite(data + 1, 1, size - 1, file) == size - 1);
    FUZZ_CHECK(fclose(file) == 0);

    // The small pieces read with the narrower steps, the whole with the widest the processor has.
    const reading small = read_all(path, piece, false, false);
    const reading whole = read_all(path, PACKAGE_READ_PIECE);
    const reading plain = read_all(path, PACKAGE_READ_PIECE, true);
    for (const reading* other : {&whole, &plain}) {
        FUZZ_CHECK(small.opened == other->opened);
        FUZZ_CHECK(small.error == other->error);
        FUZZ_CHECK(small.last == other->last);
        FUZZ_CHECK(small.keys == other->keys);
        FUZZ_CHECK(small.lines == other->lines);
        FUZZ_CHECK(small.fields == other->fields);
        FUZZ_CHECK(small.problems == other->problems);
    }
    // GBK never takes more bytes than UTF-16, UTF-8 or GBK itself gave the character.
    FUZZ_CHECK(whole.text_bytes <= size);
    return 0;
}
