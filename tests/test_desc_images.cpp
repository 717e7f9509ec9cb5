// Image addresses in descriptions and wireless descriptions, and the rewriting of both texts.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "common/shared_state.h"
#include "export/address_scan.h"
#include "export/desc_images.h"
#include "export/export_control.h"
#include "export/image_pattern_scan.h"
#include "support/bounded_wait.h"
#include "support/recording_ports.h"
#include "util/containers.h"

namespace {

const char* const placeholder = "https://img.example.com/spaceball.gif";

class desc_images_test : public ::testing::Test {
  protected:
    recording_ports front;
    app_settings saved = settings();

    void SetUp() override {
        app_settings values = settings_defaults();
        values.DESC_SKIP_SUFFIXES = {".static.example.com/", ".counter.example.net/",
                                     ".ads.example.org/"};
        values.PLACEHOLDER_IMAGE = placeholder;
        settings_set(values);
    }
    void TearDown() override { settings_set(saved); }
};

std::vector<std::string> texts(const std::vector<std::string>* list) {
    return *list;
}

struct list_holder {
    std::vector<std::string> addresses;
    std::vector<std::string>* list = &addresses;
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
        ASSERT_EQ(extract_desc_images(c.text, images.list), 1);
        EXPECT_EQ(texts(images.list), c.expected);
    }
    EXPECT_TRUE(front.boxes.empty());
}

TEST_F(desc_images_test, wireless_extraction_has_no_skip_rules) {
    list_holder images;
    const std::string text =
        "<wapDesc><img>http://a.com/1.jpg</img><txt>t</txt><img size=\"750x1\">"
        "//img.static.example.com/2.png</img><img>http://a.com/1.jpg</img></wapDesc>";
    ASSERT_EQ(extract_wireless_images(text, images.list), 1);
    EXPECT_EQ(texts(images.list),
              (std::vector<std::string>{"http://a.com/1.jpg", "//img.static.example.com/2.png"}));
}

// Maps an image address to the file it was saved as. An empty path stands for an image without a
// file, which the two rewriting functions treat differently.
struct paths_holder {
    hash_map* map = hash_map_new_default(string_hash, same_text);
    ~paths_holder() { hash_map_free(map, 1); }
    void put(const char* address, const char* path) {
        // Key and value are copied because callers pass text that ends with their own scope, such
        // as the loop variables of the hundred-thousand-image test.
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
        desc.list->push_back(a);
    const std::string rewritten = rewrite_description(
        "<img src=\"//a.com/1.jpg\"><img src='http://a.com/2.jpg'>"
        "<img src=\"http://a.com/3.jpg\"><img src=\"http://a.com/3.jpg_big.jpg\">x//a.com/1.jpg",
        *desc.list, paths.map);
    // Each reference becomes the file of its own address, even where one address begins another.
    EXPECT_EQ(rewritten, std::string("<img src=\"/pkg/desc/one.jpg\"><img src='") + placeholder +
                             "'><img src=\"/pkg/desc/three.jpg\">"
                             "<img src=\"/pkg/desc/big.jpg\">x/pkg/desc/one.jpg");

    list_holder wireless;
    for (const char* a : {"http://w.com/ok.jpg", "http://w.com/bad.jpg"})
        wireless.list->push_back(a);
    EXPECT_EQ(
        rewrite_wireless_description("<img>http://w.com/ok.jpg</img><img>http://w.com/bad.jpg</img>"
                                     "<img size=\"1\">http://w.com/bad.jpg</img>",
                                     *wireless.list, paths.map),
        "<img>/pkg/desc/w.jpg</img><img size=\"1\">http://w.com/bad.jpg</img>");

    EXPECT_EQ(rewrite_description("no images", *desc.list, paths.map), "no images");
}

TEST_F(desc_images_test, an_address_counts_only_where_it_stands_alone) {
    paths_holder paths;
    paths.put("//a.com/1.jpg", "D");
    paths.put("http://b.com/2.jpg", "E");
    paths.put("//a.com/x", "G");
    paths.put("//a.com/x y.jpg", "F");
    list_holder desc;
    for (const char* a : {"//a.com/1.jpg", "http://b.com/2.jpg", "//a.com/x", "//a.com/x y.jpg"})
        desc.list->push_back(a);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<img src=\"//a.com/1.jpg\">", "<img src=\"D\">"},
        {"<img src=//a.com/1.jpg border=0>", "<img src=D border=0>"},
        {"url(//a.com/1.jpg)|'//a.com/1.jpg'<x>//a.com/1.jpg", "url(D)|'D'<x>D"},
        {"<a href=\"//a.com/1.jpg?big=1\">", "<a href=\"//a.com/1.jpg?big=1\">"},
        {"<a href=\"http://a.com/1.jpg\">", "<a href=\"http://a.com/1.jpg\">"},
        {"<img src=\"http://b.com/2.jpg\"><a href=http://b.com/2.jpg>",
         "<img src=\"E\"><a href=E>"},
        // Two addresses begin here, one ending at the space, one at the quote: the longer wins.
        {"<img src=\"//a.com/x y.jpg\"><img src=//a.com/x>", "<img src=\"F\"><img src=G>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rewrite_description(c.text, *desc.list, paths.map), c.expected);
    }
}

TEST_F(desc_images_test, a_hundred_thousand_images_in_one_description) {
    constexpr int IMAGES = 100000;
    std::string text, expected;
    paths_holder paths;
    for (int i = 0; i < IMAGES; i++) {
        const std::string address = "https://img.example.com/i/" + std::to_string(i) + ".jpg";
        text += "<p><img src=\"" + address + "\"></p>";
        const std::string path = i % 7 == 0 ? "" : "Z:\\pkg\\desc\\" + std::to_string(i) + ".jpg";
        paths.put(address.c_str(), path.c_str());
        expected += "<p><img src=\"" + (path.empty() ? std::string(placeholder) : path) + "\"></p>";
    }
    list_holder images;
    ASSERT_EQ(extract_desc_images(text, images.list), 1);
    ASSERT_EQ(images.list->size(), static_cast<size_t>(IMAGES));
    EXPECT_STREQ(images.list->back().c_str(), "https://img.example.com/i/99999.jpg");
    EXPECT_EQ(rewrite_description(text.c_str(), *images.list, paths.map), expected);
}

TEST_F(desc_images_test, a_long_rewrite_holds_while_paused_and_gives_up_when_stopped) {
    paths_holder paths;
    paths.put("//a.com/1.jpg", "D");
    list_holder desc;
    desc.list->push_back("//a.com/1.jpg");
    std::string text;
    while (text.size() < 4 * ADDRESS_SCAN_CHECK_BYTES) text += "<img src=\"//a.com/1.jpg\">";

    export_control control;
    ASSERT_TRUE(control.start());
    ASSERT_TRUE(control.pause());
    std::string rewritten;
    std::thread worker(
        [&] { rewritten = rewrite_description(text.c_str(), *desc.list, paths.map, &control); });
    EXPECT_TRUE(
        wait_until([&] { return control.holding() == 1; }, "the rewrite to hold while paused"));
    ASSERT_TRUE(control.resume());
    within("the rewrite to end after the resume", [&] { worker.join(); });
    EXPECT_EQ(rewritten.find("//a.com"), std::string::npos);

    ASSERT_TRUE(control.stop());
    EXPECT_EQ(rewrite_description(text.c_str(), *desc.list, paths.map, &control), text);
}

// The patterns the scans stand for, as a regular expression engine reads them.
const char* const reference_patterns[] = {
    R"(<img [^>]*src[ ]*=[ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(<img [^>]*src[ ]*=[ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(<img [^>]*[ ]*src[ ]*=[ ]*((http[s]?:)?//[^ |>]*))",
    R"(background[ ]*=[ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(background[ ]*=[ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(background[ ]*=[ ]*((http[s]?:)?//[^ |>]*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*((http[s]?:)?//[^\)]*))",
};
// The address runs to the next "<", and that must begin "</img>"; with another tag in between, the
// element does not match.
const char* const reference_wireless = R"(<img[^>]*>((http[s]?:)?//[^<]*)</img>)";

// Group 1 of every match, each search from the end of the previous match.
void reference_matches(const char* pattern, const std::string& text,
                       std::vector<std::string>* out) {
    // ASSERT_NE returns from the function it stands in, which therefore has to be void; the
    // matches go out through a pointer.
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_CASELESS, &error, &error_offset, nullptr);
    ASSERT_NE(code, nullptr);
    // Three pairs of offsets: the whole match, the address and its optional scheme. With fewer,
    // pcre2_match would return 0 on a match and the loop would end at once.
    pcre2_match_data* match = pcre2_match_data_create(3, nullptr);
    PCRE2_SIZE offset = 0;
    while (offset <= text.size() && pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                                text.size(), offset, 0, match, nullptr) > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
        out->emplace_back(text, ov[2], ov[3] - ov[2]);
        // Moves on by at least one byte, so a match that ended where its search began could not
        // repeat forever.
        offset = ov[1] > offset ? ov[1] : offset + 1;
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}

// The scan hands over a view, so the address is copied before it goes into the list. The context
// is the vector the caller passed along with this function.
void add_found(void* context, std::string_view address) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(address);
}

// Texts built from the pieces the patterns turn on, in every letter case.
std::string random_markup(std::mt19937& random) {
    // Whole tokens are mixed with broken ones, such as "<img" without its space, "https" without a
    // colon and "http:/" with one slash, so near misses turn up as well as matches. The last two
    // pieces put double-byte characters between them.
    static const char* const pieces[] = {
        "<img ",      "<IMG ", "<img",   "</img>",      "</IMG>", "src", "SRC",      "background",
        "BackGround", "url",   "URL",    "(",           ")",      "=",   ":",        " ",
        "  ",         "\"",    "'",      ">",           "<",      "|",   "//",       "http:",
        "HTTPS:",     "https", "http:/", "a.com/x.jpg", "s",      "b",   "\xD6\xD0", "\xB1h"};
    std::string text;
    // From 0 to 23 pieces, so the empty text is tried too.
    const size_t count = random() % 24;
    for (size_t i = 0; i < count; i++) text += pieces[random() % std::size(pieces)];
    return text;
}

// Compares the hand-written scans with the regular expressions on random texts. The expected list
// is joined in the order of reference_patterns and keeps repeats, so the scan has to report in
// that order and repeat an address that several patterns find. Leaving out repeats is up to
// extract_desc_images.
TEST(image_pattern_scan, finds_what_the_patterns_match) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated; the trace
    // prints the text that caused it.
    std::mt19937 random(21);
    for (int round = 0; round < 20000; round++) {
        const std::string text = random_markup(random);
        SCOPED_TRACE(text);
        std::vector<std::string> expected, found;
        for (const char* pattern : reference_patterns) reference_matches(pattern, text, &expected);
        scan_control control;
        ASSERT_EQ(scan_desc_addresses(text, &control, add_found, &found), 1);
        ASSERT_EQ(found, expected);

        expected.clear();
        found.clear();
        reference_matches(reference_wireless, text, &expected);
        ASSERT_EQ(scan_wireless_addresses(text, &control, add_found, &found), 1);
        ASSERT_EQ(found, expected);
    }
}

// Bytes looked at per byte of text, at most, over the nine description patterns and over the
// wireless one: what a pass per pattern costs, with room for the few bytes read twice.
constexpr size_t DESC_VISITS_PER_BYTE = 9 * 4;
constexpr size_t WIRELESS_VISITS_PER_BYTE = 4;

// Adds whole pieces, so the result can exceed size by less than one piece.
std::string repeated(const std::string& piece, size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    return text;
}

TEST(image_pattern_scan, work_grows_with_the_text_alone) {
    constexpr size_t SIZE = 256 * 1024;
    // These texts repeat the opening of a pattern or stretch one run of spaces or letters. A scan
    // that began again at each opening and read on to the end would take time that grows with the
    // square of the length.
    const std::string hostile[] = {
        repeated("<img ", SIZE),
        repeated("<img", SIZE),
        repeated("<img src=", SIZE),
        repeated("<img src=\"//a", SIZE),
        repeated("<img>//a", SIZE),
        repeated("<img>http://a/</im", SIZE),
        repeated("background=", SIZE),
        repeated("background:url(", SIZE),
        repeated("background = \"\"\"   ", SIZE),
        "<img " + repeated("s", SIZE),
        "<img " + repeated(" ", SIZE),
        "background" + repeated(" ", SIZE),
        repeated("\xB1<\xD6<img ", SIZE),
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 24));
        std::vector<std::string> found;
        scan_control desc;
        ASSERT_EQ(scan_desc_addresses(text, &desc, add_found, &found), 1);
        // Counts bytes looked at, not time, so the result does not depend on the machine. For
        // 262,144 bytes the limit is 36 × 262,144 = 9,437,184. Reading from each of the 52,429
        // "<img " openings to the end would take nearly 7 billion.
        EXPECT_LE(desc.visits, DESC_VISITS_PER_BYTE * text.size());
        scan_control wireless;
        ASSERT_EQ(scan_wireless_addresses(text, &wireless, add_found, &found), 1);
        EXPECT_LE(wireless.visits, WIRELESS_VISITS_PER_BYTE * text.size());
    }
}

// Unclosed tags repeated: texts a regular expression engine needs minutes for.
const std::string unclosed_tags = repeated("<img ", 2 * 1024 * 1024);
// Each "<img>//a" starts an address, but the next "<" opens another <img> where "</img>" is
// needed, so none of them completes.
const std::string unclosed_elements = repeated("<img>//a", 2 * 1024 * 1024);

TEST_F(desc_images_test, a_stop_ends_the_extraction_and_a_pause_holds_it) {
    export_control control;
    ASSERT_TRUE(control.start());
    ASSERT_TRUE(control.stop());
    list_holder images;
    EXPECT_EQ(extract_desc_images(unclosed_tags, images.list, &control), 0);
    EXPECT_EQ(extract_wireless_images(unclosed_elements, images.list, &control), 0);

    export_control paused;
    ASSERT_TRUE(paused.start());
    ASSERT_TRUE(paused.pause());
    int result = -1;
    std::thread worker([&] { result = extract_desc_images(unclosed_tags, images.list, &paused); });
    EXPECT_TRUE(wait_until([&] { return paused.holding() == 1; },
                           "the picture search to hold while paused"));
    ASSERT_TRUE(paused.resume());
    within("the picture search to end after the resume", [&] { worker.join(); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(images.list->empty());
}

// "href" becomes "hhhh", four letters for four, so the text keeps its length and the rest of the
// tag stays in place. It is replaced in any letter case, but only if an equals sign follows,
// directly or after spaces, tabs or line breaks. So "hrefx=1", the word "href" in running text and
// an "href" at the very end stay.
TEST_F(desc_images_test, link_removal) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"<a href=\"x\">a</a><a HREF=\"y\">b</a><a href=z>",
         "<a hhhh=\"x\">a</a><a hhhh=\"y\">b</a><a hhhh=z>"},
        {"<a Href = 'x'><a href\t\r\n=x>", "<a hhhh = 'x'><a hhhh\t\r\n=x>"},
        {"<a hrefx=1>href text<a href", "<a hrefx=1>href text<a href"},
        // The second byte of a double-byte character is no letter of an attribute, at both
        // edges of the lead range; the bytes outside it stand alone.
        {"\xB1href=x", "\xB1href=x"},
        {"\x81href=x", "\x81href=x"},
        {"\xFEhref=x", "\xFEhref=x"},
        {"\x80href=x", "\x80hhhh=x"},
        {"\xFFhref=x", "\xFFhhhh=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(remove_links(c.text.c_str()), c.expected);
    }
}

}  // namespace
