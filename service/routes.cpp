/*
 * Answers the HTTP requests of the vendor service from files below the catalogue's directory.
 * install_routes binds each path pattern to a handler, which takes its values from the raw request
 * target, has them checked or turned into a path, reads the file and sends it, text passing
 * through fill_base with cat.base. Handlers can run on several workers at once and share only the
 * const catalogue, whose dir and base must be set before the first request.
 */
#include "routes.h"

#include <httplib.h>
#include <strings.h>

#include <cstring>

#include "query.h"

namespace {

const char* const PLAIN_TEXT = "text/plain; charset=utf-8";
// Nothing here converts the page, so the shop page files themselves must hold GBK.
const char* const SHOP_PAGE_TYPE = "text/html; charset=gbk";

void send_not_found(httplib::Response& res) {
    res.status = 404;
    res.set_content("not found\n", PLAIN_TEXT);
}

// True for an http:// or https:// address (scheme in any case) with something after the scheme
// and no control byte, so it can go into a Location header as it is.
bool is_redirect_target(const std::string& target) {
    static const char* const schemes[] = {"http://", "https://"};
    // The bytes are unsigned so that those from 0x80 up do not compare as negative and fail the
    // test for control bytes.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7f) return false;
    for (const char* scheme : schemes) {
        size_t n = strlen(scheme);
        if (target.size() > n && strncasecmp(target.c_str(), scheme, n) == 0) return true;
    }
    return false;
}

void serve_redirect(const httplib::Request& req, httplib::Response& res) {
    std::string target;
    query_raw_value(query_of(req.target), "url", false, &target);
    // Decoding comes before the check: "http%3A%2F%2Fa" has no recognisable scheme until then, and
    // an encoded line break shows only afterwards. An "&" inside the address must arrive as "%26",
    // or the value ends there.
    target = percent_decode(target);
    if (!is_redirect_target(target)) {
        res.status = 400;
        res.set_content("only http and https addresses are redirected\n", PLAIN_TEXT);
        return;
    }
    res.status = 302;
    res.set_header("Location", target);
}

void send_text(httplib::Response& res, const std::string& text, const catalogue& cat,
               const char* type) {
    res.set_content(fill_base(text, cat.base), type);
}

void send_catalogue_file(httplib::Response& res, const catalogue& cat, const std::string& name,
                         const char* type) {
    std::string text;
    if (!read_whole_file(cat.dir + "/" + name, &text)) {
        send_not_found(res);
        return;
    }
    send_text(res, text, cat, type);
}

void serve_item(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    const char* type = "application/json; charset=utf-8";
    std::string id;
    query_raw_value(query_of(req.target), "id", false, &id);
    id = percent_decode(id);
    std::string record;
    // The id becomes part of a path only after is_item_id accepts it. A refused id and an
    // unreadable file get the same JSON error, with no status set, so the library sends 200.
    if (!is_item_id(id) || !read_whole_file(cat.dir + "/items/" + id + ".json", &record)) {
        res.set_content(item_not_found_json(), type);
        return;
    }
    send_text(res, record, cat, type);
}

void serve_static(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    std::string path;
    if (!static_file_path(cat, req.path, &path)) {
        send_not_found(res);
        return;
    }
    std::string data;
    if (!read_whole_file(path, &data)) {
        // The path was already resolved, so a failed read counts as a server error, not as 404.
        res.status = 500;
        return;
    }
    bool is_text = false;
    std::string type = content_type_of(path, &is_text);
    // Only text goes through fill_base; other data, such as images, must keep its bytes.
    res.set_content(is_text ? fill_base(data, cat.base) : data, type.c_str());
}

// /shop/NAME?...pageNo=N, as the harvester writes it (repeated pageNo, trailing "&"): the last
// pageNo counts.
void serve_shop_page(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    static const std::string prefix = "/shop/";
    std::string path;
    std::string page;
    // The route pattern guarantees the 6 characters of the prefix, so substr cannot throw;
    // "/shop/" alone gives an empty name.
    if (!shop_page_path(cat, req.path.substr(prefix.size()), query_of(req.target), &path) ||
        !read_whole_file(path, &page)) {
        send_not_found(res);
        return;
    }
    send_text(res, page, cat, SHOP_PAGE_TYPE);
}

// /item.htm?...&id=ID..., as the marketplace's item address: the demo item page
// DIR/pages/ID.html, whose meta names its charset.
void serve_item_page(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    std::string id;
    query_raw_value(query_of(req.target), "id", false, &id);
    std::string path;
    std::string page;
    if (!item_page_path(cat, percent_decode(id), &path) || !read_whole_file(path, &page)) {
        send_not_found(res);
        return;
    }
    // No charset is given because one in the header would override the page's meta.
    send_text(res, page, cat, "text/html");
}

}  // namespace

std::string item_not_found_json() {
    return "{\"error_response\":{\"code\":15,\"msg\":\"Remote service error\","
           "\"sub_code\":\"isv.item-not-exist\",\"sub_msg\":\"没有找到宝贝\"}}";
}

void install_routes(httplib::Server& server, const catalogue& cat) {
    server.Get("/startup", [&cat](const httplib::Request&, httplib::Response& res) {
        send_catalogue_file(res, cat, "startup.txt", PLAIN_TEXT);
    });
    server.Get("/rules", [&cat](const httplib::Request&, httplib::Response& res) {
        send_catalogue_file(res, cat, "rules.txt", PLAIN_TEXT);
    });
    server.Get("/item", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_item(req, res, cat);
    });
    server.Get("/item.htm", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_item_page(req, res, cat);
    });
    server.Get("/r.asp", [](const httplib::Request& req, httplib::Response& res) {
        serve_redirect(req, res);
    });
    server.Get("/shop/.*", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_shop_page(req, res, cat);
    });
    // The library takes the first registered pattern that matches, and this one matches every
    // path, so new routes must go above it.
    server.Get(".*", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_static(req, res, cat);
    });
}
