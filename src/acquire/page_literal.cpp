#include "acquire/page_literal.h"

#include <cstring>
#include <string>

#include "acquire/page_limits.h"
#include "util/text.h"

namespace {

// Why a reading stopped (UTF-8; shown with the byte it stopped at).
const char* const CUT = "数据不完整";
const char* const TOO_DEEP = "嵌套层数超过上限";
const char* const TOO_MANY = "数据项超过上限";
const char* const UNEXPECTED = "不是预期的字符";
const char* const BAD_ESCAPE = "转义不正确";
const char* const CONTROL_IN_TEXT = "文字中有控制字符";
const char* const NO_MEMORY = "内存不足";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One reading: a cursor over the text, the nesting depth and the count of values made.
class literal_reader {
  public:
    literal_reader(std::string_view text, size_t at, literal_dialect dialect)
        : t_(text), p_(at), dialect_(dialect) {}

    int run(literal_reading* out) {
        if (!skip_blanks()) return finish(nullptr, out);
        json_document value(read_value());
        return finish(std::move(value), out);
    }

  private:
    std::string_view t_;
    size_t p_;
    literal_dialect dialect_;
    int depth_ = 0;
    size_t values_ = 0;
    const char* error_ = nullptr;
    size_t error_at_ = 0;

    bool json() const { return dialect_ == literal_dialect::json; }
    bool script() const { return dialect_ == literal_dialect::script; }
    bool at_end() const { return p_ >= t_.size(); }
    char peek() const { return at_end() ? '\0' : t_[p_]; }

    int finish(json_document value, literal_reading* out) {
        if (value && !error_) {
            out->value = std::move(value);
            out->end = p_;
            return 1;
        }
        out->error = error_ ? error_ : UNEXPECTED;
        out->error_at = error_ ? error_at_ : p_;
        return out->error == NO_MEMORY ? -1 : 0;
    }

    // Always null, so that readers return it; the first reason is kept.
    cJSON* fail(const char* why) {
        if (!error_) {
            error_ = at_end() && why == UNEXPECTED ? CUT : why;
            error_at_ = p_;
        }
        return nullptr;
    }
    // The same for readers that answer true or false.
    bool stop(const char* why) {
        fail(why);
        return false;
    }
    cJSON* made(cJSON* value) {
        if (!value) return fail(NO_MEMORY);
        if (++values_ > PAGE_LITERAL_VALUES_MAX) {
            cJSON_Delete(value);
            return fail(TOO_MANY);
        }
        return value;
    }

    bool is_blank(char c) const {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
        return !json() && (c == '\f' || c == '\v');
    }
    // Skips blanks (and comments in scripts); false for a comment without its end.
    bool skip_blanks() {
        for (;;) {
            while (!at_end() && is_blank(t_[p_])) p_++;
            if (!script() || peek() != '/') return true;
            if (p_ + 1 >= t_.size()) return stop(CUT);  // perhaps the start of a comment
            if (t_[p_ + 1] == '/') {
                size_t end = t_.find('\n', p_ + 2);
                p_ = end == std::string_view::npos ? t_.size() : end;
            } else if (t_[p_ + 1] == '*') {
                size_t end = t_.find("*/", p_ + 2);
                if (end == std::string_view::npos) {
                    p_ = t_.size();
                    return stop(CUT);
                }
                p_ = end + 2;
            } else {
                return true;
            }
        }
    }

    cJSON* read_value() {
        const char c = peek();
        if (c == '{') return read_object();
        if (c == '[') return read_array();
        if (c == '"' || (c == '\'' && !json())) {
            std::string text;
            if (!read_text(&text)) return nullptr;
            return made(cJSON_CreateString(text.c_str()));
        }
        if (c == '-' || is_digit(c)) return read_number();
        if (c == 't' || c == 'f' || c == 'n') return read_keyword();
        if (script() && !at_end()) return read_expression();
        return fail(UNEXPECTED);
    }

    // A value inside an object or array: in scripts a literal that an operator follows
    // (`'a' + b`, `x ? 1 : 2`) is an expression too.
    cJSON* read_member_value(char closer) {
        json_document value(read_value());
        if (!value || !skip_blanks()) return nullptr;
        if (!script() || at_end() || peek() == ',' || peek() == closer) return value.release();
        if (!skip_expression()) return nullptr;
        return made(cJSON_CreateNull());
    }

    bool enter() {
        if (++depth_ > PAGE_LITERAL_DEPTH_MAX) {
            fail(TOO_DEEP);
            return false;
        }
        return true;
    }

    cJSON* read_object() {
        if (!enter()) return nullptr;
        p_++;
        json_document object(made(cJSON_CreateObject()));
        if (!object || !skip_blanks()) return nullptr;
        if (peek() == '}') {
            p_++;
            depth_--;
            return object.release();
        }
        for (;;) {
            std::string key;
            if (!read_key(&key) || !skip_blanks()) return nullptr;
            if (peek() != ':') return fail(UNEXPECTED);
            p_++;
            if (!skip_blanks()) return nullptr;
            cJSON* value = read_member_value('}');
            if (!value) return nullptr;
            if (!cJSON_AddItemToObject(object.get(), key.c_str(), value)) {
                cJSON_Delete(value);
                return fail(NO_MEMORY);
            }
            if (!next_member('}')) return nullptr;
            if (peek() == '}') break;
        }
        p_++;
        depth_--;
        return object.release();
    }

    cJSON* read_array() {
        if (!enter()) return nullptr;
        p_++;
        json_document array(made(cJSON_CreateArray()));
        if (!array || !skip_blanks()) return nullptr;
        while (peek() != ']') {
            cJSON* value = read_member_value(']');
            if (!value) return nullptr;
            if (!cJSON_AddItemToArray(array.get(), value)) {
                cJSON_Delete(value);
                return fail(NO_MEMORY);
            }
            if (!next_member(']')) return nullptr;
        }
        p_++;
        depth_--;
        return array.release();
    }

    // After a member: a comma (then, outside JSON, perhaps the closer) or the closer, which
    // is left for the caller.
    bool next_member(char closer) {
        if (!skip_blanks()) return false;
        if (peek() == closer) return true;
        if (peek() != ',') return stop(UNEXPECTED);
        p_++;
        if (!skip_blanks()) return false;
        if (peek() == closer && json()) return stop(UNEXPECTED);
        return true;
    }

    bool read_key(std::string* key) {
        const char c = peek();
        if (c == '"' || (c == '\'' && !json())) return read_text(key);
        if (json() || !is_identifier_char(c)) return stop(UNEXPECTED);
        size_t start = p_;
        while (!at_end() && is_identifier_char(t_[p_])) p_++;
        key->assign(t_.substr(start, p_ - start));
        return true;
    }

    // A quoted text at the cursor, its escapes resolved.
    bool read_text(std::string* out) {
        const char quote = t_[p_++];
        for (;;) {
            size_t start = p_;
            while (!at_end() && t_[p_] != quote && t_[p_] != '\\' &&
                   static_cast<unsigned char>(t_[p_]) >= 0x20)
                p_++;
            out->append(t_.substr(start, p_ - start));
            if (at_end()) return stop(CUT);
            const char c = t_[p_];
            if (c == quote) {
                p_++;
                return true;
            }
            if (c == '\\') {
                if (!read_escape(out)) return false;
            } else if (c == '\t' && !json()) {
                out->push_back(t_[p_++]);
            } else {
                return stop(CONTROL_IN_TEXT);
            }
        }
    }

    // Four hex digits at `at`, or -1.
    long hex4(size_t at) const {
        if (at + 4 > t_.size()) return -1;
        long unit = 0;
        for (size_t i = at; i < at + 4; i++) {
            int v = hex_digit(t_[i]);
            if (v < 0) return -1;
            unit = unit * 16 + v;
        }
        return unit;
    }

    bool read_unicode_escape(std::string* out) {
        long unit = hex4(p_ + 2);
        if (unit < 0) return stop(p_ + 6 > t_.size() ? CUT : BAD_ESCAPE);
        p_ += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF && p_ + 1 < t_.size() && t_[p_] == '\\' &&
            t_[p_ + 1] == 'u') {
            long low = hex4(p_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                p_ += 6;
                append_utf8(
                    out, static_cast<unsigned>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                return true;
            }
        }
        // Half a pair alone has no character; NUL would end the text: both are dropped.
        if (unit != 0 && (unit < 0xD800 || unit > 0xDFFF))
            append_utf8(out, static_cast<unsigned>(unit));
        return true;
    }

    bool read_escape(std::string* out) {
        if (p_ + 1 >= t_.size()) return stop(CUT);
        const char c = t_[p_ + 1];
        static const char from[] = "\"\\/bfnrt";
        static const char to[] = "\"\\/\b\f\n\r\t";
        for (size_t i = 0; from[i]; i++) {
            if (c == from[i]) {
                out->push_back(to[i]);
                p_ += 2;
                return true;
            }
        }
        if (c == 'u') return read_unicode_escape(out);
        if (c == '\'' && !json()) {
            out->push_back('\'');
            p_ += 2;
            return true;
        }
        if (c == 'x' && script()) {
            int high = p_ + 3 < t_.size() ? hex_digit(t_[p_ + 2]) : -1;
            int low = p_ + 3 < t_.size() ? hex_digit(t_[p_ + 3]) : -1;
            if (high < 0 || low < 0) return stop(BAD_ESCAPE);
            if (high || low) append_utf8(out, static_cast<unsigned>(high * 16 + low));
            p_ += 4;
            return true;
        }
        return stop(BAD_ESCAPE);
    }

    // Digits at the cursor; false when there is none.
    bool digits() {
        size_t start = p_;
        while (!at_end() && is_digit(t_[p_])) p_++;
        return p_ > start;
    }

    // A JSON number, kept as its text. In scripts a number JSON does not know (.5, 0x1F) is an
    // expression.
    cJSON* read_number() {
        const size_t start = p_;
        bool ok = true;
        if (peek() == '-') p_++;
        if (peek() == '0') {
            p_++;
        } else {
            ok = digits();
        }
        if (ok && peek() == '.') {
            p_++;
            ok = digits();
        }
        if (ok && (peek() == 'e' || peek() == 'E')) {
            p_++;
            if (peek() == '+' || peek() == '-') p_++;
            ok = digits();
        }
        if (ok && script() && is_identifier_char(peek())) ok = false;
        if (!ok) {
            if (!script()) return fail(UNEXPECTED);
            p_ = start;
            return read_expression();
        }
        std::string text(t_.substr(start, p_ - start));
        return made(cJSON_CreateRaw(text.c_str()));
    }

    cJSON* read_keyword() {
        static const char* const words[] = {"true", "false", "null"};
        for (int i = 0; i < 3; i++) {
            const std::string_view word = words[i];
            if (t_.substr(p_, word.size()) != word) continue;
            if (script() &&
                is_identifier_char(t_.size() > p_ + word.size() ? t_[p_ + word.size()] : '\0'))
                break;  // a name such as `nullable`: an expression
            p_ += word.size();
            if (i == 2) return made(cJSON_CreateNull());
            return made(cJSON_CreateBool(i == 0));
        }
        if (script()) return read_expression();
        for (const char* word : words) {
            const std::string_view rest = t_.substr(p_);
            if (rest.size() < strlen(word) && std::string_view(word).substr(0, rest.size()) == rest)
                p_ = t_.size();  // a keyword cut at the end of the text
        }
        return fail(UNEXPECTED);
    }

    cJSON* read_expression() {
        if (!skip_expression()) return nullptr;
        return made(cJSON_CreateNull());
    }

    // Passes over a script expression up to the ',' '}' or ']' that ends it at its own level,
    // brackets matched and texts and comments skipped. False when it has no end or does not
    // nest.
    bool skip_expression() {
        char open[PAGE_LITERAL_DEPTH_MAX];
        int level = 0;
        const size_t start = p_;
        while (!at_end()) {
            const char c = t_[p_];
            if (level == 0 && (c == ',' || c == '}' || c == ']')) break;
            if (level == 0 && c == ';') return stop(UNEXPECTED);  // a statement ends: no value
            if (c == '"' || c == '\'' || c == '`') {
                if (!skip_quoted(c)) return false;
                continue;
            }
            if (c == '/' && p_ + 1 < t_.size() && (t_[p_ + 1] == '/' || t_[p_ + 1] == '*')) {
                if (!skip_blanks()) return false;
                continue;
            }
            if (c == '(' || c == '[' || c == '{') {
                if (level == PAGE_LITERAL_DEPTH_MAX) return stop(TOO_DEEP);
                open[level++] = c;
            } else if (c == ')' || c == ']' || c == '}') {
                const char expected = c == ')' ? '(' : c == ']' ? '[' : '{';
                if (level == 0 || open[level - 1] != expected) return stop(UNEXPECTED);
                level--;
            }
            p_++;
        }
        if (at_end()) return stop(CUT);
        if (p_ == start) return stop(UNEXPECTED);
        return true;
    }

    bool skip_quoted(char quote) {
        for (p_++; !at_end(); p_++) {
            if (t_[p_] == '\\') {
                p_++;
                continue;
            }
            if (t_[p_] == quote) {
                p_++;
                return true;
            }
        }
        return stop(CUT);
    }
};

}  // namespace

int read_page_literal(std::string_view text, size_t at, literal_dialect dialect,
                      literal_reading* out) {
    *out = literal_reading();
    if (at > text.size()) at = text.size();
    literal_reader reader(text, at, dialect);
    return reader.run(out);
}

const char* literal_scalar_text(const cJSON* value) {
    if (cJSON_IsRaw(value) || cJSON_IsString(value)) return value->valuestring;
    return nullptr;
}
