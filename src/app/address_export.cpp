#include "app/address_export.h"

#include <cstdio>
#include <memory>

#include "acquire/item_ids.h"
#include "util/file_handle.h"


int write_address_file(const char* path, const std::vector<std::string>& ids) {
    file_ptr file(fopen(path, "wb"));
    if (!file) return -1;
    bool ok = true;
    for (size_t i = 0; i < ids.size(); i++) {
        std::string line = (i > 0 ? "\r\n" : "") + item_page_address(ids[i].c_str());
        ok = ok && fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    }
    ok = fflush(file.get()) == 0 && ok;
    return ok ? 1 : 0;
}
