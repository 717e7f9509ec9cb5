// The reference vendor service, run as the real program against a small catalogue.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

struct vendor_fixture : ::testing::Test {
    temp_dir catalogue;
    vendor_service service;

    void SetUp() override {
        catalogue.write("startup.txt", "0^1627207,20509^hello {{base}}");
        catalogue.write("rules.txt", "a~b~{{base}}/login");
        mkdir_in("items");
        catalogue.write("items/123.json",
                        "{\"item_get_response\":{\"item\":{\"pic_url\":"
                        "\"{{base}}/img/1.jpg\"}}}");
        mkdir_in("www");
        mkdir_in("www/shop");
        catalogue.write("www/shop/index.html", "<a href=\"{{base}}/x\">{{base}}</a>");
        catalogue.write("www/logo.png", std::string("\x89PNG{{base}}\0\x01", 15));
        catalogue.write("secret.txt", "not for the web");
        ASSERT_EQ(1, service.start(catalogue.path));
    }
    void mkdir_in(const std::string& name) {
        ASSERT_EQ(0, system(("mkdir -p '" + catalogue.file(name) + "'").c_str()));
    }
    std::string get(const std::string& path, int expected_status = 200,
                    std::string* head = nullptr) {
        int status = 0;
        std::string body;
        EXPECT_EQ(1, raw_get(service.port, path, &status, &body, head)) << path;
        EXPECT_EQ(expected_status, status) << path;
        return body;
    }
};

TEST_F(vendor_fixture, answers_the_three_requests_with_base_filled_in) {
    EXPECT_EQ("0^1627207,20509^hello " + service.base, get("/startup?v=3.2&code=&account="));
    EXPECT_EQ("a~b~" + service.base + "/login", get("/rules?v=3.2"));
    EXPECT_EQ("{\"item_get_response\":{\"item\":{\"pic_url\":\"" + service.base + "/img/1.jpg\"}}}",
              get("/item?r=2&code=&account=&id=123&n=0"));
}

TEST_F(vendor_fixture, unknown_or_unsafe_item_ids_get_an_error_response) {
    const char* paths[] = {"/item?id=999", "/item?r=1", "/item?id=..%2Fsecret", "/item?id=12a",
                           "/item?id="};
    for (const char* path : paths) {
        std::string body = get(path);
        EXPECT_NE(std::string::npos, body.find("\"error_response\"")) << path;
        EXPECT_NE(std::string::npos, body.find("\"sub_msg\":\"没有找到宝贝\"")) << path;
    }
}

TEST_F(vendor_fixture, redirect_page_leads_on_to_the_escaped_target) {
    std::string body = get("/r.asp?url=http%3A%2F%2Fshop.example%2Fp%3Fa%3D1%26b%3D%22%3C");
    EXPECT_NE(std::string::npos,
              body.find("content=\"0;url=http://shop.example/p?a=1&amp;b=&quot;&lt;\""));
    EXPECT_NE(std::string::npos,
              body.find("location.replace(\"http://shop.example/p?a=1\\u0026b=\\u0022\\u003c\")"));
}

TEST_F(vendor_fixture, static_files_fill_texts_and_keep_images_byte_for_byte) {
    std::string head;
    EXPECT_EQ("<a href=\"" + service.base + "/x\">" + service.base + "</a>",
              get("/shop/", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/html"));
    EXPECT_EQ(std::string("\x89PNG{{base}}\0\x01", 15), get("/logo.png", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Type: image/png"));
    get("/missing.html", 404);
    get("/../secret.txt", 404);
    get("/shop/../../secret.txt", 404);
}

TEST(vendor_demo_catalogue, serves_its_pages_and_lets_the_program_run) {
    vendor_service service;
    ASSERT_EQ(1, service.start(demo_catalogue()));
    int status = 0;
    std::string body;
    ASSERT_EQ(1, raw_get(service.port, "/startup", &status, &body));
    EXPECT_EQ(0, body.compare(0, 2, "0^"));
    for (const char* page :
         {"/index.html", "/help/index.html", "/help/unpack.html", "/download.html"}) {
        ASSERT_EQ(1, raw_get(service.port, page, &status, &body)) << page;
        EXPECT_EQ(200, status) << page;
        EXPECT_EQ(std::string::npos, body.find("{{base}}")) << page;
    }
}

}  // namespace
