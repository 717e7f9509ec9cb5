// Items of a package out of its lines. A line whose field count differs from the head's is never
// taken as it stands: writers that do not quote a field with line breaks in it (a description,
// mostly) split the item's line at each of them, and the lines that follow complete it (the next
// line's first field continues the cut one, so that together they give the head's count). Those
// lines are joined with the line breaks that split them; any other line of another count is
// refused. An empty last field beyond the head (writers that end every field with a TAB) is no
// field of the item.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "package/package_notes.h"
#include "package/package_parser.h"

struct package_problem;

// One line of the file as the parser gave it.
struct package_record {
    std::vector<std::string> fields;  // GBK, quotes undone
    long line = 0;                    // its first line of the file
    long last_line = 0;               // and its last
    line_end end = line_end::none;    // how it ended
    std::vector<field_note> notes;    // what the parser noted in its fields
};

class line_joiner {
  public:
    // Reads the next line into its argument: 1 a line, 0 the end, -1 the file is refused.
    using source = std::function<int(package_record*)>;

    // The next item of `keys.size()` fields into `out`, from the lines `read` gives (and one held
    // before): 1 an item, 0 the end, -1 refused by the source. Lines refused, and lines joined,
    // are reported into `problems` (UTF-8, the lines named; refused ones marked unread). `out`'s
    // strings are reused.
    int next(const std::vector<std::string>& keys, const source& read, package_record* out,
             std::vector<package_problem>* problems);
    // Keeps `line` (a line read ahead of the items: the head's reader's) to be taken first.
    void hold(package_record* line);

  private:
    int take(const source& read, package_record* out);
    void merge(package_record* out);

    package_record held_;  // a line read but not yet taken
    bool holding_ = false;
    package_record next_;  // the line looked at after a cut one
};
