#include "ui/offscreen_pages.h"

#include <QEventLoop>
#include <cstring>
#include <string>

#include "acquire/page_visit_wire.h"

namespace {

// One line of `in` without its "\n": 1 read, 0 at the end, -1 too long.
int read_line(FILE* in, std::string* line) {
    line->clear();
    for (int c; (c = fgetc(in)) != EOF;) {
        if (c == '\n') return 1;
        if (line->size() >= PAGE_WIRE_LINE_MAX) return -1;
        line->push_back(static_cast<char>(c));
    }
    return line->empty() ? 0 : 1;
}

page_visit visit_page(page_collector& collector, const std::string& id, const std::string& address,
                      const page_visit_limits& limits) {
    page_visit result;
    bool done = false;
    QEventLoop loop;
    collector.start(id, address, limits, [&](page_visit visit) {
        result = std::move(visit);
        done = true;
        loop.quit();
    });
    if (!done) loop.exec();
    return result;
}

}  // namespace

int offscreen_page_visits(FILE* in, FILE* out, const page_visit_limits& limits) {
    page_collector collector;
    std::string line, id, address;
    for (int got; (got = read_line(in, &line)) != 0;) {
        if (got < 0 || !parse_page_request(line, &id, &address)) {
            fprintf(stderr, "baobei-browser-harvest --pages: 不是宝贝网页请求: %.80s\n",
                    line.c_str());
            return 1;
        }
        const std::string answer = page_visit_encode(visit_page(collector, id, address, limits));
        if (fwrite(answer.data(), 1, answer.size(), out) != answer.size() || fflush(out) != 0)
            return 1;
    }
    return 0;
}
