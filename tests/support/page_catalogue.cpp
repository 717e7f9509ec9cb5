#include "support/page_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/export_fixture.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

// A page's bytes with `script` put at the start of its head.
void put_in_head(const temp_dir& catalogue, const std::string& id, const std::string& script) {
    const std::string path = catalogue.file("pages/" + id + ".html");
    std::string page = file_bytes(path);
    const size_t head = page.find("<head>");
    ASSERT_NE(head, std::string::npos) << id;
    page.insert(head + 6, script);
    put_file_bytes(path, page);
}

// A script that sends a visitor without the cookie to `page`, which leads back.
std::string guarded_by(const std::string& cookie, const std::string& page) {
    return "<script>if (!/(^|; )" + cookie + "=1(;|$)/.test(document.cookie)) location.replace('" +
           page + "?back=' + encodeURIComponent(location.pathname + location.search));</script>";
}

// A page whose data comes by XHR and its description by fetch, at the addresses of the calls.
std::string calling_page(const std::string& id) {
    return "<html><head><meta charset=\"utf-8\"></head><body><script>"
           "var x = new XMLHttpRequest(); x.open('GET', '/h5/mtop.taobao.detail.getdetail/6.0/" +
           id +
           ".js'); x.send();"
           "fetch('/h5/mtop.taobao.detail.getdesc/6.0/" +
           id +
           ".js').then(function (r) { return r.text(); });"
           "</script></body></html>";
}

}  // namespace

void write_page_catalogue(const temp_dir& catalogue) {
    std::filesystem::copy(demo_catalogue(), catalogue.path,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    put_in_head(catalogue, PAGE_MEMBERS, guarded_by("demo_login", "/login.html"));
    put_in_head(catalogue, PAGE_MEMBERS_2, guarded_by("demo_login", "/login.html"));
    put_in_head(catalogue, PAGE_CHECKED, guarded_by("demo_verified", "/sec/check.html"));
    catalogue.write(std::string("www") + PAGE_CALLS, calling_page(PAGE_PHONE));
    catalogue.write(std::string("www") + PAGE_NOTHING, "<html><body>没有宝贝</body></html>");
}
