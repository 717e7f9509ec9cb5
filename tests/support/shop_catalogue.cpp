/*
 * Builds a matched pair of test inputs: a rules text, and HTML pages whose markup those rules are
 * meant to find. The page builders only return UTF-8 strings; write_shop_page turns one into GBK
 * and stores it, while write_shop_basics stores the rules unconverted. A change to an element id,
 * class or attribute in a page must be made in the matching rule too, and the other way round, or
 * the rule no longer finds it.
 */
#include "support/shop_catalogue.h"

#include <filesystem>

#include "support/temp_dir.h"
#include "util/gbk.h"

std::string test_rules_text(const std::string& field_18) {
    // The position in this list is the rule's identity, so an entry may be changed but not
    // inserted or dropped. Counting from 1, `field_18` sits at position 18. No entry may contain
    // "~", which would read as a further separator.
    const std::vector<std::string> fields = {
        TEST_MARKET_COOKIE,
        TEST_MALL_COOKIE,
        R"(<span class="page-info">(\d+)/(\d+)</span>)",
        R"(<b class="ui-page-s-len">(\d+)/(\d+)</b>)",
        R"(<div class="J_TItems">)",
        R"(<div id="J_ItemList")",
        R"(<div class="pagination">)",
        R"(<div class="ui-page">)",
        R"p(<div class="(item|item last)" data-id="(\d+)")p",
        R"p(href="//(detail\.tmall\.com)/item\.htm\?id=(\d+)")p",
        "{{base}}/login.html",
        "J_ShopSearchResult",
        "J_ItemList",
        "class=\"no-result\"",
        "class=\"no-result\"",
        R"p(<input id="J_AsyncUrl" type="hidden" value="([^"]+)")p",
        R"p(<input id="J_AsyncUrl" type="hidden" value="([^"]+)")p",
        field_18,
        "J_AsyncHolder",
        "1",
        "0",
        R"(/(shop/[\w.-]+|category-\d+)\.htm)",
    };
    std::string text;
    // The separator goes before each field but the first, so the text neither starts nor ends with
    // "~".
    for (size_t i = 0; i < fields.size(); i++) text += (i ? "~" : "") + fields[i];
    return text;
}

std::string market_page(const std::vector<std::string>& ids, int n, int count,
                        const std::string& before, const std::string& after) {
    std::string page = "<html><body><h1>分类</h1>" + before +
                       "<div id=\"J_ShopSearchResult\"><div class=\"J_TItems\">\n";
    // With id 5 this gives class="item" data-id="5", which the item rule captures as "item" and
    // "5".
    for (const std::string& id : ids)
        page += "<div class=\"item\" data-id=\"" + id +
                "\"><a href=\"//item.taobao.com/item.htm?id=" + id + "\">宝贝 " + id +
                "</a></div>\n";
    page += "</div><div class=\"pagination\">";
    // Only a negative count drops the page info; 0 is still written, as "1/0" for page 1. The
    // pagination element around it stays in both cases.
    if (count >= 0)
        page += "<span class=\"page-info\">" + std::to_string(n) + "/" + std::to_string(count) +
                "</span>";
    return page + "</div></div>" + after + "</body></html>";
}

std::string mall_page(const std::vector<std::string>& ids, int n, int count) {
    std::string page = "<html><body><div id=\"J_ItemList\">\n";
    // Each id is linked twice, once from the picture and once from the title, so a search for the
    // link rule meets it twice in a row.
    for (const std::string& id : ids)
        page += "<dl class=\"item\"><a href=\"//detail.tmall.com/item.htm?id=" + id +
                "\">图</a><a href=\"//detail.tmall.com/item.htm?id=" + id + "\">天猫 " + id +
                "</a></dl>\n";
    page += "<div class=\"ui-page\"><b class=\"ui-page-s-len\">" + std::to_string(n) + "/" +
            std::to_string(count) + "</b></div></div>";
    // A link after the list is not part of it.
    return page + "<a href=\"//detail.tmall.com/item.htm?id=999\">推荐</a></body></html>";
}

std::string async_page(const std::string& path) {
    // The address rule captures up to the next double quote and needs at least one character, so
    // `path` must be non-empty and free of quotes.
    return "<html><body><div id=\"J_ShopSearchResult\">加载中</div><div id=\"J_AsyncHolder\">"
           "<input id=\"J_AsyncUrl\" type=\"hidden\" value=\"" +
           path + "\"></div></body></html>";
}

std::string scripted_list_page(const std::vector<std::string>& ids, int n, int count) {
    // The list becomes a JavaScript string in double quotes, hence the backslash before each inner
    // quote. It also stays on one line, unlike in market_page, since a raw line break would be a
    // syntax error in the script.
    std::string list = "<div class=\\\"J_TItems\\\">";
    for (const std::string& id : ids)
        list += "<div class=\\\"item\\\" data-id=\\\"" + id + "\\\">宝贝 " + id + "</div>";
    list += "</div><div class=\\\"pagination\\\"><span class=\\\"page-info\\\">" +
            std::to_string(n) + "/" + std::to_string(count) + "</span></div>";
    return "<html><body><div id=\"J_ShopSearchResult\">加载中</div><div id=\"J_AsyncHolder\">"
           "</div><script>window.addEventListener('load', function () { setTimeout(function () {"
           "document.getElementById('J_ShopSearchResult').innerHTML = \"" +
           list + "\"; }, 50); });</script></body></html>";
}

void write_shop_page(const temp_dir& catalogue, const std::string& name, int n,
                     const std::string& utf8_html) {
    // temp_dir::write does not make folders, so this must come first; folders that already exist
    // are left as they are.
    std::filesystem::create_directories(catalogue.file("shop/" + name));
    catalogue.write("shop/" + name + "/" + std::to_string(n) + ".html",
                    gbk_from_utf8(utf8_html.c_str()));
}

void write_shop_basics(const temp_dir& catalogue, const std::string& rules) {
    // Both files go to the catalogue's root and replace earlier ones.
    catalogue.write("startup.txt", "0^^");
    catalogue.write("rules.txt", rules);
}
