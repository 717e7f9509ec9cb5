#include "routes.h"

#include <httplib.h>

namespace {

// Escapes a text for an HTML attribute or element.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes a text for a double-quoted JavaScript string inside a <script> element.
std::string js_escape(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void send_text(httplib::Response& res, const std::string& text, const catalogue& cat,
               const char* type) {
    res.set_content(fill_base(text, cat.base), type);
}

void send_catalogue_file(httplib::Response& res, const catalogue& cat, const std::string& name,
                         const char* type) {
    std::string text;
    if (!read_whole_file(cat.dir + "/" + name, &text)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    send_text(res, text, cat, type);
}

void serve_item(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    const char* type = "application/json; charset=utf-8";
    std::string id = req.get_param_value("id");
    std::string record;
    if (!is_item_id(id) || !read_whole_file(cat.dir + "/items/" + id + ".json", &record)) {
        res.set_content(item_not_found_json(), type);
        return;
    }
    send_text(res, record, cat, type);
}

void serve_static(const httplib::Request& req, httplib::Response& res, const catalogue& cat) {
    std::string path;
    if (!static_file_path(cat, req.path, &path)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    std::string data;
    if (!read_whole_file(path, &data)) {
        res.status = 500;
        return;
    }
    bool is_text = false;
    std::string type = content_type_of(path, &is_text);
    res.set_content(is_text ? fill_base(data, cat.base) : data, type.c_str());
}

}  // namespace

std::string item_not_found_json() {
    return "{\"error_response\":{\"code\":15,\"msg\":\"Remote service error\","
           "\"sub_code\":\"isv.item-not-exist\",\"sub_msg\":\"没有找到宝贝\"}}";
}

std::string redirect_page(const std::string& target) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" +
           html_escape(target) +
           "\">\n<title>跳转中...</title></head>\n<body>\n<script>location.replace(\"" +
           js_escape(target) + "\");</script>\n<p>正在跳转到 <a href=\"" + html_escape(target) +
           "\">" + html_escape(target) + "</a></p>\n</body></html>\n";
}

void install_routes(httplib::Server& server, const catalogue& cat) {
    server.Get("/startup", [&cat](const httplib::Request&, httplib::Response& res) {
        send_catalogue_file(res, cat, "startup.txt", "text/plain; charset=utf-8");
    });
    server.Get("/rules", [&cat](const httplib::Request&, httplib::Response& res) {
        send_catalogue_file(res, cat, "rules.txt", "text/plain; charset=utf-8");
    });
    server.Get("/item", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_item(req, res, cat);
    });
    server.Get("/r.asp", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(redirect_page(req.get_param_value("url")), "text/html; charset=utf-8");
    });
    server.Get(".*", [&cat](const httplib::Request& req, httplib::Response& res) {
        serve_static(req, res, cat);
    });
}
