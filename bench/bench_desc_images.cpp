// Description benchmark: extracts the image addresses of a description with N distinct images
// and rewrites it to the stored files, and prints the time of each step.
// Usage: bench_desc_images [N]   (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/desc_images.h"
#include "util/containers.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int images = argc > 1 ? atoi(argv[1]) : 100000;
    std::string text;
    hash_map* paths = hash_map_new_default(string_hash, same_text);
    for (int i = 0; i < images; i++) {
        const std::string address =
            "https://img.example.com/imgextra/i" + std::to_string(i) + ".jpg";
        text += "<p><img src=\"" + address + "\" /></p>";
        const std::string path = "Z:\\pkg\\desc\\" + std::to_string(i) + ".jpg";
        hash_map_put(paths, strdup(address.c_str()), strdup(path.c_str()));
    }
    std::vector<std::string> list;
    auto start = std::chrono::steady_clock::now();
    if (extract_desc_images(text, &list) != 1) return 1;
    const double extract = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const std::string rewritten = rewrite_description(text.c_str(), list, paths);
    const double rewrite = seconds_since(start);
    printf("%d images, %zu bytes: extract %.3f s, rewrite %.3f s (%zu found, %zu bytes out)\n",
           images, text.size(), extract, rewrite, list.size(), rewritten.size());
    hash_map_free(paths, 1);
    return 0;
}
