// Links against the picture library alone: it must build without the store's SQLite, the
// records' cJSON and the patterns' PCRE2. Run, it shrinks nothing and says so.
#include <cstdio>

#include "picture/full_size_address.h"
#include "picture/normalise_image.h"

int main() {
    image_size scaled{};
    const int result = normalise_image("/nonexistent/picture.jpg", 1, &scaled);
    const std::string address = full_size_address("http://img.example/a.jpg_60x60.jpg");
    printf("%d %s\n", result, address.c_str());
    return result == 0 ? 0 : 1;
}
