#include "export/image_pattern_scan.h"

#include "export/address_scan.h"

namespace {

constexpr size_t NONE = static_cast<size_t>(-1);

// One description pattern: what stands before the address and what ends it.
struct desc_pattern {
    bool in_img_tag;    // the words stand anywhere in an "<img " tag, before its first '>'
    const char* words;  // lower case; a blank stands for a run of blanks, possibly empty
    char quote;         // one or more of these (then blanks) before the address; 0: none
    const char* ends;   // the bytes that end the address
};

// In the order the addresses are collected.
constexpr desc_pattern DESC_PATTERNS[] = {
    {true, "src = ", '"', "\""},
    {true, "src = ", '\'', "'"},
    {true, "src = ", 0, " |>"},
    {false, "background = ", '"', "\""},
    {false, "background = ", '\'', "'"},
    {false, "background = ", 0, " |>"},
    {false, "background : url ( ", '"', "\""},
    {false, "background : url ( ", '\'', "'"},
    {false, "background : url ( ", 0, ")"},
};

constexpr std::string_view IMG_TAG = "<img ";
constexpr std::string_view WIRELESS_OPEN = "<img";
constexpr std::string_view WIRELESS_CLOSE = "</img>";

int lower(int byte) {
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

// The text as the scans read it: every byte looked at is counted, and the caller is asked now
// and then whether to go on.
class reader {
  public:
    reader(std::string_view text, scan_control* control) : text_(text), control_(control) {
        next_check_ = control_->visits + ADDRESS_SCAN_CHECK_BYTES;
    }
    size_t size() const { return text_.size(); }
    // The byte at `i`, lower-cased; -1 past the end.
    int at(size_t i) {
        control_->visits++;
        return i < text_.size() ? lower(static_cast<unsigned char>(text_[i])) : -1;
    }
    // True once the caller asked to stop (asked only after enough bytes since the last time).
    bool stopping() {
        if (stopped_) return true;
        if (control_->visits < next_check_) return false;
        next_check_ = control_->visits + ADDRESS_SCAN_CHECK_BYTES;
        stopped_ = control_->go_on && !control_->go_on();
        return stopped_;
    }
    bool stopped() const { return stopped_; }
    std::string_view slice(size_t from, size_t to) const { return text_.substr(from, to - from); }

    // Whether `word` (lower case) stands at `i`, in any letter case.
    bool word_at(size_t i, std::string_view word) {
        for (size_t k = 0; k < word.size(); k++)
            if (at(i + k) != static_cast<unsigned char>(word[k])) return false;
        return true;
    }
    // The first place at or after `from` where `word` stands; NONE if nowhere. `word` never
    // begins again inside itself, so the bytes a failed try read are looked at once more at most.
    size_t find_word(size_t from, std::string_view word) {
        for (size_t i = from; i + word.size() <= size() && !stopping(); i++)
            if (word_at(i, word)) return i;
        return NONE;
    }
    // The first place at or after `from` holding one of `bytes`; size() if none.
    size_t find_any(size_t from, std::string_view bytes) {
        size_t i = from;
        for (int c = at(i); c >= 0; c = at(++i))
            if (bytes.find(static_cast<char>(c)) != std::string_view::npos) break;
        return i;
    }
    size_t skip(size_t i, int byte) {
        while (at(i) == byte) i++;
        return i;
    }

  private:
    std::string_view text_;
    scan_control* control_;
    size_t next_check_;
    bool stopped_ = false;
};

// "(http[s]?:)?//" at `i`: the end of the "//", or NONE.
size_t address_prefix(reader& r, size_t i) {
    if (r.at(i) == 'h') {
        if (!r.word_at(i + 1, "ttp")) return NONE;
        i += 4;
        if (r.at(i) == 's') i++;
        if (r.at(i) != ':') return NONE;
        i++;
    }
    return r.word_at(i, "//") ? i + 2 : NONE;
}

// The words and quotes of `p` followed by an address prefix at `i`: where the address begins,
// or NONE. Each step takes what it can and never gives back, which is all the pattern allows:
// a step never begins with a byte the one before it takes.
size_t address_after_words(reader& r, const desc_pattern& p, size_t i) {
    for (const char* w = p.words; *w; w++) {
        if (*w == ' ')
            i = r.skip(i, ' ');
        else if (r.at(i++) != *w)
            return NONE;
    }
    if (p.quote) {
        if (r.at(i) != p.quote) return NONE;
        i = r.skip(r.skip(i, p.quote), ' ');
    }
    return address_prefix(r, i) != NONE ? i : NONE;
}

// Patterns 1-3. From an "<img " the tag runs to its first '>'; the greedy "[^>]*" picks the last
// place in it where the words and an address follow. Every "<img " inside that tag shares its
// end, so one look at the tag settles them all, and the next search starts past it.
int scan_img_tags(reader& r, const desc_pattern& p, void (*found)(void*, std::string_view),
                  void* context) {
    size_t from = 0;
    while (!r.stopping()) {
        const size_t tag = r.find_word(from, IMG_TAG);
        if (tag == NONE) break;
        const size_t inside = tag + IMG_TAG.size();
        const size_t tag_end = r.find_any(inside, ">");
        size_t address = NONE;
        for (size_t i = inside; i < tag_end && !r.stopping(); i++) {
            if (r.at(i) != p.words[0]) continue;
            const size_t a = address_after_words(r, p, i);
            if (a != NONE) address = a;
        }
        if (r.stopped()) break;
        size_t next = tag_end + 1;
        if (address != NONE) {
            const size_t end = r.find_any(address_prefix(r, address), p.ends);
            found(context, r.slice(address, end));
            if (end > next) next = end;
        }
        from = next;
    }
    return r.stopped() ? 0 : 1;
}

// Patterns 4-9: the leftmost place where the words and an address follow.
int scan_words(reader& r, const desc_pattern& p, void (*found)(void*, std::string_view),
               void* context) {
    size_t i = 0;
    while (i < r.size() && !r.stopping()) {
        const size_t address = r.at(i) == p.words[0] ? address_after_words(r, p, i) : NONE;
        if (address == NONE) {
            i++;
            continue;
        }
        const size_t end = r.find_any(address_prefix(r, address), p.ends);
        found(context, r.slice(address, end));
        i = end;
    }
    return r.stopped() ? 0 : 1;
}

}  // namespace

int scan_desc_addresses(std::string_view text, scan_control* control,
                        void (*found)(void* context, std::string_view address), void* context) {
    for (const desc_pattern& p : DESC_PATTERNS) {
        reader r(text, control);
        const int done =
            p.in_img_tag ? scan_img_tags(r, p, found, context) : scan_words(r, p, found, context);
        if (!done) return 0;
    }
    return 1;
}

// From an "<img" the element's head runs to its first '>'; the address must follow at once and
// run to the next '<', which must open "</img>". Every "<img" inside that head shares the
// outcome, so a failed one sends the search past its '>'.
int scan_wireless_addresses(std::string_view text, scan_control* control,
                            void (*found)(void* context, std::string_view address), void* context) {
    reader r(text, control);
    size_t from = 0;
    while (!r.stopping()) {
        const size_t tag = r.find_word(from, WIRELESS_OPEN);
        if (tag == NONE) break;
        const size_t head_end = r.find_any(tag + WIRELESS_OPEN.size(), ">");
        if (head_end == r.size()) break;
        from = head_end + 1;
        const size_t prefix_end = address_prefix(r, from);
        if (prefix_end == NONE) continue;
        const size_t end = r.find_any(prefix_end, "<");
        if (!r.word_at(end, WIRELESS_CLOSE)) continue;
        found(context, r.slice(from, end));
        from = end + WIRELESS_CLOSE.size();
    }
    return r.stopped() ? 0 : 1;
}
