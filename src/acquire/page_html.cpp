/*
 * Scans a page's HTML once, from front to back, for the sale property lists with their values and
 * for the thumbnail addresses. `read_page_html` cuts the text into tags and the text between them
 * and feeds both in page order to a `list_scanner`, whose flags say which list and value it is
 * inside. It builds no element tree, so unclosed elements do no harm, and a page cut short still
 * gives what was found before the cut. Names and addresses are unescaped on the way, and image
 * addresses lose their size suffix.
 */
#include "acquire/page_html.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "util/text.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           same_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// The place of `word` (lower case) in text from `from` on without regard to ASCII case, or npos.
size_t find_nocase(std::string_view text, std::string_view word, size_t from) {
    // Adding the word's size to `i`, rather than subtracting it from the text's, keeps a text
    // shorter than the word from wrapping around. `word` must not be empty, since its first byte
    // is read.
    for (size_t i = from; i + word.size() <= text.size(); i++)
        if (lower(text[i]) == word[0] && same_nocase(text.substr(i, word.size()), word)) return i;
    return std::string_view::npos;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The character of a numeric entity's digits ("233", "xE9"), or 0 when it is none.
unsigned long entity_number(std::string_view digits) {
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex) digits.remove_prefix(1);
    // Six digits at most keep `cp` far from overflow. "xE9" gives 14, then 14 * 16 + 9 = 233, the
    // same as "233".
    if (digits.empty() || digits.size() > 6) return 0;
    unsigned long cp = 0;
    for (char c : digits) {
        int v = is_digit(c)                                 ? c - '0'
                : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10
                                                            : -1;
        if (v < 0) return 0;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
    }
    // Surrogates and values past the last code point are no characters, so the entity stays as
    // written.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp;
}

// Runs of blanks as one space, none at either end.
std::string collapsed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (is_blank(c)) {
            // A blank at the start is dropped because `out` is still empty, and a run adds one
            // space at most, so removing a single one at the end is enough.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// One tag: its name in lower case, whether it closes, and its attributes (names in lower case,
// values as written).
struct html_tag {
    std::string name;
    bool closing = false;
    // The values are views into the page's text, which must outlive the tag.
    std::vector<std::pair<std::string, std::string_view>> attributes;

    // Gives the first attribute of that name, or null when there is none. One written without a
    // value gives an empty view, not null. The pointer is good as long as the tag is unchanged.
    const std::string_view* attribute(const char* wanted) const {
        for (const auto& [name_, value] : attributes)
            if (name_ == wanted) return &value;
        return nullptr;
    }
};

// Reads the tag at text[at] == '<' up to its '>' (quoted values may hold one). Gives the place
// after it, or npos when the tag has no end.
size_t read_tag(std::string_view text, size_t at, html_tag* tag) {
    size_t p = at + 1;
    if (p < text.size() && text[p] == '/') {
        tag->closing = true;
        p++;
    }
    while (p < text.size() && (is_letter(text[p]) || is_digit(text[p])))
        tag->name.push_back(lower(text[p++]));
    // Each round reads one attribute. A '/' between attributes counts as a blank, so `<br/>` ends
    // like `<br>`.
    for (;;) {
        while (p < text.size() && (is_blank(text[p]) || text[p] == '/')) p++;
        if (p >= text.size()) return std::string_view::npos;
        if (text[p] == '>') return p + 1;
        std::string name;
        while (p < text.size() && !is_blank(text[p]) && text[p] != '=' && text[p] != '>' &&
               text[p] != '/')
            name.push_back(lower(text[p++]));
        while (p < text.size() && is_blank(text[p])) p++;
        std::string_view value;
        if (p < text.size() && text[p] == '=') {
            p++;
            while (p < text.size() && is_blank(text[p])) p++;
            if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
                // Searching for the same quote that opened the value lets it hold '>' and the
                // other kind of quote.
                const size_t end = text.find(text[p], p + 1);
                if (end == std::string_view::npos) return std::string_view::npos;
                value = text.substr(p + 1, end - p - 1);
                p = end + 1;
            } else {
                // An unquoted value runs to a blank or '>' and may hold '/', so `src=/a/b.jpg` is
                // taken whole.
                const size_t start = p;
                while (p < text.size() && !is_blank(text[p]) && text[p] != '>') p++;
                value = text.substr(start, p - start);
            }
        }
        if (name.empty())
            p++;  // a stray character
        else
            tag->attributes.emplace_back(std::move(name), value);
    }
}

// The address inside `url(...)` of a style, quotes removed; "" when there is none.
std::string background_url(std::string_view style) {
    size_t at = find_nocase(style, "url(", 0);
    if (at == std::string_view::npos) return std::string();
    at += 4;
    while (at < style.size() && (is_blank(style[at]) || style[at] == '"' || style[at] == '\''))
        at++;
    size_t end = at;
    while (end < style.size() && style[end] != ')' && style[end] != '"' && style[end] != '\'' &&
           !is_blank(style[end]))
        end++;
    return html_unescape(style.substr(at, end - at));
}

// What the scan is inside: a sale property list (and one of its values), the thumbnails.
class list_scanner {
  public:
    explicit list_scanner(page_html_facts* facts) : facts_(facts) {}

    // The order of the tests matters: a `ul` is looked at in any state because it ends the list
    // before it, a `li` counts only in a property list, and `span` and `a` only in a value.
    void tag(const html_tag& tag) {
        if (tag.name == "ul") return list_tag(tag);
        if (in_thumbnails_ && tag.name == "img" && !tag.closing) return thumbnail(tag);
        if (!in_property_) return;
        if (tag.name == "li") return value_tag(tag);
        if (!in_value_) return;
        if (tag.name == "span") {
            in_span_ = !tag.closing;
        } else if (tag.name == "a" && !tag.closing) {
            if (const std::string_view* style = tag.attribute("style"))
                current().image = without_size_suffix(background_url(*style));
        }
    }
    // Text is gathered raw and unescaped in `finish_value`, so blanks collapse across the pieces
    // that tags cut it into. The text of a span goes into both buffers.
    void text(std::string_view text) {
        if (!in_value_) return;
        value_text_.append(text);
        if (in_span_ && !span_done_) span_text_.append(text);
    }

    // Must be called after the last tag: it names a value whose `li` was still open when the page
    // ended.
    void end() { finish_value(); }

  private:
    page_html_facts* facts_;
    // `in_property_` is set only after a property was pushed and `in_value_` only after a value
    // was pushed to it. `current()` relies on this, as it takes the last of each without a check.
    bool in_property_ = false, in_thumbnails_ = false, in_value_ = false;
    bool in_span_ = false, span_done_ = false;
    std::string title_, value_text_, span_text_;

    html_sale_value& current() { return facts_->properties.back().values.back(); }

    void list_tag(const html_tag& tag) {
        // Has to come before a new property is pushed: the open value is found as the last value
        // of the last property, and the new property has none yet.
        finish_value();
        in_property_ = in_thumbnails_ = false;
        if (tag.closing) return;
        // A list with `data-property` is a property list whatever its id. A nested `ul` ends the
        // outer list, which is not resumed after it.
        if (const std::string_view* name = tag.attribute("data-property")) {
            facts_->properties.push_back({html_unescape(*name), {}});
            in_property_ = true;
        } else if (const std::string_view* id = tag.attribute("id")) {
            in_thumbnails_ = *id == "J_UlThumb";
        }
    }
    void value_tag(const html_tag& tag) {
        // A new `li` ends the value before it, so a missing `</li>` does not run two values
        // together.
        finish_value();
        if (tag.closing) return;
        const std::string_view* value = tag.attribute("data-value");
        // Without `data-value` no value is opened, and the text of this `li` is passed over.
        if (!value) return;
        facts_->properties.back().values.push_back({html_unescape(*value), {}, {}});
        const std::string_view* title = tag.attribute("title");
        title_ = title ? html_unescape(*title) : std::string();
        in_value_ = true;
    }
    // Settles the open value's name: the text of its spans, else the `li` title, else all its
    // text. With no value open it only resets the state, so it may be called at every boundary.
    // Unescaping comes before collapsing, so that a blank written as `&#32;` collapses as well.
    void finish_value() {
        if (in_value_) {
            std::string span = collapsed(html_unescape(span_text_));
            std::string all = collapsed(html_unescape(value_text_));
            current().name = !span.empty() ? span : !title_.empty() ? collapsed(title_) : all;
        }
        in_value_ = in_span_ = span_done_ = false;
        value_text_.clear();
        span_text_.clear();
    }
    void thumbnail(const html_tag& tag) {
        // `data-src` wins over `src` when it is not empty, since pages that load images late keep
        // the real address there.
        const std::string_view* source = tag.attribute("data-src");
        if (!source || source->empty()) source = tag.attribute("src");
        if (source && !source->empty())
            facts_->thumbnails.push_back(without_size_suffix(html_unescape(*source)));
    }
};

// The place after the element whose content is not HTML (script, style) that ends at
// "</NAME", or npos.
size_t after_raw_text(std::string_view html, size_t from, const std::string& name) {
    const size_t end = find_nocase(html, "</" + name, from);
    if (end == std::string_view::npos) return end;
    const size_t close = html.find('>', end);
    return close == std::string_view::npos ? close : close + 1;
}

}  // namespace

page_html_facts read_page_html(std::string_view html) {
    page_html_facts facts;
    list_scanner scanner(&facts);
    size_t p = 0;
    // Each round moves `p` past the '<' it found or leaves the loop, so the scan always ends.
    while (p < html.size()) {
        const size_t open = html.find('<', p);
        scanner.text(
            html.substr(p, open == std::string_view::npos ? std::string_view::npos : open - p));
        if (open == std::string_view::npos) break;
        if (html.substr(open, 4) == "<!--") {
            const size_t end = html.find("-->", open + 4);
            // A comment without an end takes the rest of the page with it.
            p = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const char next = open + 1 < html.size() ? html[open + 1] : '\0';
        if (next == '!' || next == '?') {  // a doctype or the like
            const size_t end = html.find('>', open);
            p = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        // For a closing tag the letter after the '/' decides. The '<' in "a < b" is followed by a
        // blank and so stays text.
        const char first = next == '/' && open + 2 < html.size() ? html[open + 2] : next;
        if (!is_letter(first)) {  // a '<' in the text
            scanner.text(html.substr(open, 1));
            p = open + 1;
            continue;
        }
        html_tag tag;
        const size_t after = read_tag(html, open, &tag);
        // The tag is cut off by the end of the page; what was collected so far is kept.
        if (after == std::string_view::npos) break;
        p = after;
        scanner.tag(tag);
        // A script may hold '<' or whole tags in its strings, and reading those as HTML would open
        // false lists. Its content is skipped up to the closing tag.
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            p = after_raw_text(html, p, tag.name);
            if (p == std::string_view::npos) break;
        }
    }
    // Reached from the breaks above too, so a value cut off by the page's end still gets its name.
    scanner.end();
    return facts;
}

// Turns the address of a scaled image into that of the full one. "a.jpg_40x40q90.jpg_.webp" first
// loses "_.webp"; the last '_' then leaves the tail "40x40q90.jpg", which fits the pattern, and
// "a.jpg" stands before it and is given. An address that does not fit is returned without further
// change.
std::string without_size_suffix(std::string_view address) {
    static const char* const extensions[] = {".jpg", ".jpeg", ".png", ".gif", ".webp"};
    std::string_view a = address;
    if (ends_with_nocase(a, "_.webp")) a.remove_suffix(6);
    const size_t cut = a.rfind('_');
    // A '_' with a '/' after it belongs to a folder's name, as in "a_b/c.jpg", and starts no
    // suffix.
    if (cut == std::string_view::npos || a.find('/', cut) != std::string_view::npos)
        return std::string(a);
    // The suffix: digits "x" digits, perhaps "q" digits, perhaps an extension.
    std::string_view tail = a.substr(cut + 1);
    size_t i = 0;
    auto run = [&]() {
        size_t start = i;
        while (i < tail.size() && is_digit(tail[i])) i++;
        return i > start;
    };
    // `run` moves `i` past the digits and fails when there are none, so each test begins where the
    // one before it stopped.
    bool ok = run() && i < tail.size() && lower(tail[i++]) == 'x' && run();
    if (ok && i < tail.size() && lower(tail[i]) == 'q') {
        i++;
        ok = run();
    }
    // What is left must be exactly one known extension; anything else means that the tail is part
    // of the name.
    if (ok && i < tail.size()) {
        ok = false;
        for (const char* extension : extensions) ok = ok || same_nocase(tail.substr(i), extension);
    }
    // Without an extension before the '_' the size is part of the file's own name:
    // "photo_800x600.jpg" is kept whole.
    bool image_before = false;
    for (const char* extension : extensions)
        image_before = image_before || ends_with_nocase(a.substr(0, cut), extension);
    return std::string(ok && image_before ? a.substr(0, cut) : a);
}

// Decodes in one pass and never looks at its own output again, so "&amp;lt;" gives "&lt;" and not
// "<". Call it once per text: a second call would decode that further. The names are matched in
// lower case only.
std::string html_unescape(std::string_view text) {
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        const size_t amp = text.find('&', p);
        out.append(
            text.substr(p, amp == std::string_view::npos ? std::string_view::npos : amp - p));
        if (amp == std::string_view::npos) break;
        const size_t semi = text.find(';', amp + 1);
        // Entities are short: a ';' far away belongs to something else.
        const std::string_view body = semi == std::string_view::npos || semi - amp > 10
                                          ? std::string_view()
                                          : text.substr(amp + 1, semi - amp - 1);
        // Set to just after the '&', so that an unknown entity keeps its '&' and the rest is
        // scanned again: in "&foo&amp;" the body "foo&amp" is unknown, yet the second '&' is still
        // decoded, giving "&foo&".
        p = amp + 1;
        bool done = false;
        if (!body.empty() && body[0] == '#') {
            if (unsigned long cp = entity_number(body.substr(1))) {
                append_utf8(&out, cp);
                done = true;
            }
        } else {
            for (const auto& [name, value] : named) {
                if (body == name) {
                    out.append(value);
                    done = true;
                }
            }
        }
        if (done)
            p = semi + 1;
        else
            out.push_back('&');
    }
    return out;
}
