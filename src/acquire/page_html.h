// What a PC item page shows only in its HTML: the sale property lists (their names, the value
// names and the colour pictures) and the thumbnails of the main pictures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One <li data-value="pid:vid"> of a sale property list.
struct html_sale_value {
    std::string pid_vid;  // as the page writes it
    std::string name;     // the text of its <span>, else its title, else its text
    std::string image;    // the picture of its link's `background` style, size suffix removed
};

// One <ul data-property="NAME"> list.
struct html_sale_property {
    std::string name;
    std::vector<html_sale_value> values;
};

struct page_html_facts {
    std::vector<html_sale_property> properties;
    std::vector<std::string> thumbnails;  // the <img> of the #J_UlThumb list, size suffix removed
};

// Reads the lists of an item page (UTF-8), in one pass that skips comments, scripts and styles.
// Entities in names and addresses are decoded.
page_html_facts read_page_html(std::string_view html);

// An image address without the size suffix of a thumbnail: "//x/a.jpg_60x60q90.jpg" and
// "//x/a.jpg_60x60.jpg_.webp" give "//x/a.jpg"; other addresses stay as they are.
std::string without_size_suffix(std::string_view address);

// The text with the entities &amp; &lt; &gt; &quot; &apos; &#39; &nbsp; and &#N; &#xH; decoded
// (UTF-8); others are kept as written.
std::string html_unescape(std::string_view text);
