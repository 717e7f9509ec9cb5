/*
 * Writes the list in binary mode, so the CR LF separators reach the file untranslated.
 */
#include "app/address_export.h"

#include <cstdio>
#include <memory>

#include "acquire/item_ids.h"
#include "util/file_handle.h"

int write_address_file(const char* path, const std::vector<std::string>& ids, int* without_page) {
    if (without_page) *without_page = 0;
    file_ptr file(fopen(path, "wb"));
    if (!file) return -1;
    bool ok = true;
    size_t written = 0;
    for (const std::string& id : ids) {
        if (!item_id_has_page(id.c_str())) {
            if (without_page) ++*without_page;
            continue;
        }
        // Counting only written addresses keeps a separator from leading the file when the first
        // ids are passed over.
        std::string line = (written++ > 0 ? "\r\n" : "") + item_page_address(id.c_str());
        ok = ok && fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    }
    // Buffered data may fail only here.
    ok = fflush(file.get()) == 0 && ok;
    return ok ? 1 : 0;
}
