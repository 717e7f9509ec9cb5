// Harvest pattern benchmark: the scans of one category page of about MIB mebibytes (a real
// page is a few hundred KiB), and the same scans over two hostile pages of that size, each
// bounded by the scan's step budget. Prints the time of each.
// Usage: bench_harvest_patterns [MIB]   (default 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harvest/harvest_patterns.h"
#include "harvest/harvested_ids.h"

namespace {

const char* const PAGE_COUNT = R"(<span class="page-info">(\d+)/(\d+)</span>)";
const char* const LIST_END = R"(<div class="pagination">)";
const char* const ITEM_ID = R"p(<div class="(item|item last)" data-id="(\d+)")p";
// A rule a vendor might well write, quadratic on a page of open tags without the library's
// per-scan bound.
const char* const LOOSE_ITEM_ID = R"p(<a[^>]*href="[^"]*(id)=(\d+))p";

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void scan(const char* name, const std::string& page) {
    auto start = std::chrono::steady_clock::now();
    int count = extract_page_count(PAGE_COUNT, page);
    long end = find_list_end(LIST_END, page);
    harvested_ids ids;
    int found = extract_item_ids(ITEM_ID, page, &ids);
    int loose = extract_item_ids(LOOSE_ITEM_ID, page, &ids);
    printf("%-22s %9zu bytes: %.3f s (count %d, list end %ld, ids %d + %d)\n", name, page.size(),
           seconds_since(start), count, end, found, loose);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t size = (argc > 1 ? strtoul(argv[1], nullptr, 10) : 10) << 20;
    std::string page;
    for (long id = 608112340000; page.size() < size; id++)
        page += "<div class=\"item\" data-id=\"" + std::to_string(id) +
                "\"><a href=\"//item.taobao.com/item.htm?id=" + std::to_string(id) +
                "\">title</a><span class=\"c-price\">59.00</span></div>\n";
    page += "<div class=\"pagination\"><span class=\"page-info\">1/3</span></div>";
    scan("category page", page);

    std::string parentheses(size / 2, '(');
    parentheses += std::string(size / 2, ')');
    scan("nested parentheses", parentheses);

    std::string open_tags;
    while (open_tags.size() < size) open_tags += "<a href=\"x";
    scan("open tags", open_tags);
    return 0;
}
