// Image addresses in descriptions and wireless descriptions, and the rewriting of both texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "export/desc_images.h"
#include "support/recording_frontend.h"
#include "util/containers.h"

namespace {

const char* const placeholder = "https://img.example.com/spaceball.gif";

class desc_images_test : public ::testing::Test {
  protected:
    recording_frontend front;
    app_settings saved = settings();

    void SetUp() override {
        app_settings values = settings_defaults();
        values.DESC_SKIP_SUFFIXES = {".static.example.com/", ".counter.example.net/",
                                     ".ads.example.org/"};
        values.PLACEHOLDER_IMAGE = placeholder;
        settings_set(values);
        set_app_frontend(&front);
    }
    void TearDown() override {
        settings_set(saved);
        set_app_frontend(nullptr);
    }
};

std::vector<std::string> texts(const ptr_array* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count; i++)
        out.emplace_back(static_cast<const char*>(ptr_array_get(list, i)));
    return out;
}

struct list_holder {
    ptr_array* list = ptr_array_new_default();
    ~list_holder() { ptr_array_free(list, 1); }
};

struct extract_case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

TEST_F(desc_images_test, description_extraction) {
    const extract_case cases[] = {
        {"no image", "<p>plain</p>", {}},
        {"img and the same address as background: once",
         "<img src=\"http://a.com/1.jpg\"><td style=\"background:url(http://a.com/1.jpg)\">",
         {"http://a.com/1.jpg"}},
        {"pattern order before text order",
         "<td background='//b.com/2.jpg'></td><img alt=x src=\"https://a.com/1.jpg\">",
         {"https://a.com/1.jpg", "//b.com/2.jpg"}},
        {"quote forms of img src",
         "<img src = ' //a.com/s.jpg'><img width=1 src=//a.com/n.jpg border=0>"
         "<img src=//a.com/p.jpg|x><img src=\"http://a.com/d.jpg\">",
         {"http://a.com/d.jpg", "//a.com/s.jpg", "//a.com/n.jpg", "//a.com/p.jpg"}},
        {"background attribute and css url forms",
         "<td background=\"http://a.com/1.gif\"><td background=//a.com/2.gif>"
         "<div style=\"background : url ( 'http://a.com/3.png')\">"
         "<div style='background:url(\"//a.com/4.png\")'><div "
         "style='background:url(//a.com/5.png)'>",
         {"http://a.com/1.gif", "//a.com/2.gif", "//a.com/4.png", "http://a.com/3.png",
          "//a.com/5.png"}},
        {"letter case ignored", "<IMG SRC=\"HTTPS://A.COM/X.JPG\">", {"HTTPS://A.COM/X.JPG"}},
        {"skip suffixes anywhere and the placeholder exactly",
         std::string("<img src=\"http://x.com/p/img.static.example.com/q.jpg\">"
                     "<img src=\"https://img.counter.example.net/c.gif\">"
                     "<img src=\"") +
             placeholder + "\"><img src=\"" + placeholder + "?v=2\">",
         {std::string(placeholder) + "?v=2"}},
        {"GBK text around",
         gbk("<p>图片：</p><img src=\"//a.com/中.jpg\">描述"),
         {gbk("//a.com/中.jpg")}},
        {"not an address", "<img src=\"data:image/png;base64,AAAA\"><img src=\"/local.jpg\">", {}},
    };
    for (const extract_case& c : cases) {
        SCOPED_TRACE(c.name);
        list_holder images;
        ASSERT_EQ(extract_desc_images(c.text.c_str(), images.list), 1);
        EXPECT_EQ(texts(images.list), c.expected);
    }
    EXPECT_TRUE(front.boxes.empty());
    EXPECT_TRUE(front.exit_codes.empty());
}

TEST_F(desc_images_test, wireless_extraction_has_no_skip_rules) {
    list_holder images;
    const std::string text =
        "<wapDesc><img>http://a.com/1.jpg</img><txt>t</txt><img size=\"750x1\">"
        "//img.static.example.com/2.png</img><img>http://a.com/1.jpg</img></wapDesc>";
    ASSERT_EQ(extract_wireless_images(text.c_str(), images.list), 1);
    EXPECT_EQ(texts(images.list),
              (std::vector<std::string>{"http://a.com/1.jpg", "//img.static.example.com/2.png"}));
}

struct paths_holder {
    hash_map* map = hash_map_new_default(string_hash, same_text);
    ~paths_holder() { hash_map_free(map, 1); }
    void put(const char* address, const char* path) {
        hash_map_put(map, strdup(address), strdup(path));
    }
};

TEST_F(desc_images_test, rewriting) {
    paths_holder paths;
    paths.put("//a.com/1.jpg", "/pkg/desc/one.jpg");
    paths.put("http://a.com/2.jpg", "");
    paths.put("http://a.com/3.jpg", "/pkg/desc/three.jpg");
    paths.put("http://a.com/3.jpg_big.jpg", "/pkg/desc/big.jpg");
    paths.put("http://w.com/ok.jpg", "/pkg/desc/w.jpg");
    paths.put("http://w.com/bad.jpg", "");

    list_holder desc;
    for (const char* a : {"//a.com/1.jpg", "http://a.com/2.jpg", "http://a.com/3.jpg",
                          "http://a.com/3.jpg_big.jpg"})
        ptr_array_push(desc.list, strdup(a));
    const std::string rewritten = rewrite_description(
        "<img src=\"//a.com/1.jpg\"><img src='http://a.com/2.jpg'>"
        "<img src=\"http://a.com/3.jpg\"><img src=\"http://a.com/3.jpg_big.jpg\">x//a.com/1.jpg",
        desc.list, paths.map);
    // Plain replacement: the shorter address also rewrites the start of the longer one.
    EXPECT_EQ(rewritten, std::string("<img src=\"/pkg/desc/one.jpg\"><img src='") + placeholder +
                             "'><img src=\"/pkg/desc/three.jpg\">"
                             "<img src=\"/pkg/desc/three.jpg_big.jpg\">x/pkg/desc/one.jpg");

    list_holder wireless;
    for (const char* a : {"http://w.com/ok.jpg", "http://w.com/bad.jpg"})
        ptr_array_push(wireless.list, strdup(a));
    EXPECT_EQ(
        rewrite_wireless_description("<img>http://w.com/ok.jpg</img><img>http://w.com/bad.jpg</img>"
                                     "<img size=\"1\">http://w.com/bad.jpg</img>",
                                     wireless.list, paths.map),
        "<img>/pkg/desc/w.jpg</img><img size=\"1\">http://w.com/bad.jpg</img>");

    EXPECT_EQ(rewrite_description("no images", desc.list, paths.map), "no images");
    EXPECT_EQ(remove_links("<a href=\"x\">a</a><a HREF=\"y\">b</a><a href=z>"),
              "<a hhhh=\"x\">a</a><a HREF=\"y\">b</a><a hhhh=z>");
}

}  // namespace
