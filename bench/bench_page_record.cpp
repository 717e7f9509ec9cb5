// The page converter: a saved phone page of ordinary size, then pages that double in size (more
// SKUs, a longer description, and hostile pages up to the size limit) to show that the time
// grows with the bytes and no faster.
// Usage: bench_page_record [repeats]   (default 200 conversions of the ordinary page)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquire/page_file.h"
#include "acquire/page_limits.h"
#include "acquire/page_record.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A phone page with `skus` SKUs over two properties, and a description of `desc_bytes`.
std::string mobile_page(int skus, size_t desc_bytes) {
    std::string colours, sizes, paths, info;
    const int per = 100;
    for (int i = 0; i < per; i++) {
        colours += std::string(i ? "," : "") + "{\"vid\": \"" + std::to_string(10000 + i) +
                   "\", \"name\": \"颜色" + std::to_string(i) + "\", \"image\": \"//img/" +
                   std::to_string(i) + ".jpg\"}";
    }
    for (int i = 0; i < (skus + per - 1) / per; i++)
        sizes += std::string(i ? "," : "") + "{\"vid\": \"" + std::to_string(20000 + i) +
                 "\", \"name\": \"码" + std::to_string(i) + "\"}";
    for (int i = 0; i < skus; i++) {
        const std::string id = std::to_string(3000000 + i);
        paths += std::string(i ? "," : "") + "{\"skuId\": \"" + id +
                 "\", \"propPath\": \"1627207:" + std::to_string(10000 + i % per) +
                 ";20509:" + std::to_string(20000 + i / per) + "\"}";
        info += ",\"" + id + "\": {\"quantity\": \"3\", \"price\": {\"priceText\": \"12.50\"}}";
    }
    std::string page =
        "<html><head><meta charset=\"utf-8\"></head><body><script>\n"
        "var _DATA_Detail = {\"item\": {\"itemId\": \"700100200301\", \"title\": "
        "\"宝贝\", \"categoryId\": \"50000436\", \"images\": [\"//img/1.jpg\"]}, "
        "\"skuBase\": {\"props\": [{\"pid\": \"1627207\", \"name\": \"颜色\", "
        "\"values\": [" +
        colours + "]}, {\"pid\": \"20509\", \"name\": \"尺码\", \"values\": [" + sizes +
        "]}], \"skus\": [" + paths +
        "]}, \"mock\": {\"price\": {\"price\": {\"priceText\": \"12.50\"}}, "
        "\"skuCore\": {\"sku2info\": {\"0\": {\"quantity\": 1}" +
        info + "}}}};\nvar desc='";
    while (page.size() < desc_bytes) page += "<p>描述文字 <img src=\"//img/d.jpg\"></p>";
    return page + "';</script></body></html>";
}

// Hostile pages: markers whose literals all run to the end of the page (each place tried reads
// the whole rest), and a literal of expressions.
std::string many_markers(size_t bytes) {
    std::string page;
    for (int i = 0; i < PAGE_MARKER_TRIES + 2; i++) page += "var _DATA_Detail = ";
    page += "{\"a\": \"";
    page.append(bytes - page.size(), 'x');
    return page;
}

std::string long_expression(size_t bytes) {
    std::string page = "TShop.Setup({a: ";
    while (page.size() + 64 < bytes) page += "f('}' + x[\"]\"], {y: (1 + 2)}) + ";
    return page + "1})";
}

void time_pages(const char* name, const std::vector<std::string>& pages) {
    for (const std::string& text : pages) {
        page_record record;
        const auto start = clock_type::now();
        const int result = page_record_from_texts({text}, &record);
        const double took = seconds_since(start);
        const double megabytes = static_cast<double>(text.size()) / (1024 * 1024);
        printf("%-14s %7.2f MiB: %7.3f s, %6.1f MiB/s (%s)\n", name, megabytes, took,
               megabytes / took, result == 1 ? "record" : "refused");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? atoi(argv[1]) : 200;
    std::string page, error;
    const std::string path = std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/pages/tmall_pc.html";
    if (!read_page_file(path.c_str(), &page, &error)) {
        fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const auto start = clock_type::now();
    for (int i = 0; i < repeats; i++) {
        page_record record;
        if (page_record_from_texts({page}, &record) != 1) return 1;
    }
    const double took = seconds_since(start);
    printf("tmall_pc.html (%zu bytes, GBK): %d conversions in %.3f s = %.0f pages/s\n", page.size(),
           repeats, took, repeats / took);

    std::vector<std::string> sized, hostile_markers, hostile_expressions;
    for (size_t mib = 1; mib <= 8; mib *= 2) {
        const int skus = static_cast<int>(mib) * 4000;
        sized.push_back(mobile_page(skus, mib * 1024 * 1024));
        hostile_markers.push_back(many_markers(mib * 1024 * 1024));
        hostile_expressions.push_back(long_expression(mib * 1024 * 1024));
    }
    time_pages("phone page", sized);
    time_pages("markers", hostile_markers);
    time_pages("expressions", hostile_expressions);
    return 0;
}
