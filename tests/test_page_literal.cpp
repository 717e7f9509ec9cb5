// The reader of page literals: JSON exactly (against Python's json module where python3 is
// installed), the habits of page scripts, its bounds, and where it stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "acquire/page_limits.h"
#include "acquire/page_literal.h"
#include "support/temp_dir.h"

namespace {

// Stops at the first NUL byte, so an embedded zero would hide whatever follows it. The cast to
// unsigned char keeps bytes from 0x80 up as valid indexes; "é" gives "c3a9".
std::string hex(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; p++) {
        const auto byte = static_cast<unsigned char>(*p);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The value in the form the differential script prints (texts as hex of their UTF-8 bytes).
std::string canonical(const cJSON* value) {
    // Objects and arrays share one loop, and only object members have a key to print. Members keep
    // the order of the parsed list and duplicates stay, so {"a":[1,true]} becomes
    // "{s:61:[n:1,t]}".
    if (cJSON_IsObject(value) || cJSON_IsArray(value)) {
        const bool object = cJSON_IsObject(value);
        std::string out = object ? "{" : "[";
        const cJSON* member;
        bool first = true;
        cJSON_ArrayForEach(member, value) {
            if (!first) out += ",";
            first = false;
            if (object) out += "s:" + hex(member->string) + ":";
            out += canonical(member);
        }
        return out + (object ? "}" : "]");
    }
    if (cJSON_IsString(value)) return "s:" + hex(value->valuestring);
    // The reader stores numbers as raw cJSON nodes, so the source spelling is compared: 1e5 and
    // 100000 differ here. A number held as an ordinary cJSON number would fall through to "?" and
    // fail the comparison.
    if (cJSON_IsRaw(value)) return std::string("n:") + value->valuestring;
    if (cJSON_IsTrue(value)) return "t";
    if (cJSON_IsFalse(value)) return "f";
    if (cJSON_IsNull(value)) return "z";
    return "?";
}

// The reading of a whole text: "error", or "ok " and its canonical form (blanks may follow).
std::string read_whole(const std::string& text, literal_dialect dialect) {
    literal_reading reading;
    // Any result but 1 becomes the same "error", so this helper cannot tell why a text was
    // refused. Tests that check the message call read_page_literal themselves.
    if (read_page_literal(text, 0, dialect, &reading) != 1) return "error";
    // The reader stops after one literal and leaves the rest alone. A whole text may have only
    // blanks from there on, which is why "[1]x" counts as an error.
    if (text.find_first_not_of(" \t\n\r", reading.end) != std::string::npos) return "error";
    return "ok " + canonical(reading.value.get());
}

std::string canonical_of(const std::string& text, literal_dialect dialect) {
    return read_whole(text, dialect);
}

// Random JSON-like cases: mostly JSON, some broken in one place. Texts stay valid UTF-8.
class case_maker {
  public:
    std::string value(int depth) {
        // Below depth 5 all six cases can be drawn; from depth 5 on only the four scalar ones can.
        // The recursion therefore ends, with at most five containers inside each other.
        switch (pick(depth > 4 ? 4 : 6)) {
            case 0:
                return text();
            case 1:
                return number();
            case 2:
                return std::vector<const char*>{"true", "false", "null"}[pick(3)];
            case 3:
                return text();
            case 4:
                return container(depth, '[', ']');
            default:
                return container(depth, '{', '}');
        }
    }
    // One change at an ASCII byte: removed, replaced, or the text cut there.
    std::string broken(std::string text) {
        // Only offsets of ASCII bytes are candidates. Erasing, inserting or cutting at one of them
        // cannot split a multi-byte UTF-8 sequence.
        std::vector<size_t> ascii;
        for (size_t i = 0; i < text.size(); i++)
            if (static_cast<unsigned char>(text[i]) < 0x80) ascii.push_back(i);
        if (ascii.empty()) return text;
        const size_t at = ascii[pick(static_cast<int>(ascii.size()))];
        static const char inserted[] = ",:{}[]\"'x0\\ ";
        switch (pick(3)) {
            case 0:
                return text.erase(at, 1);
            case 1:
                // The new byte goes in front of the chosen one, and nothing is overwritten. The
                // size less one leaves out the terminating NUL, which would otherwise end the case
                // early in hex().
                return text.insert(at, 1, inserted[pick(sizeof inserted - 1)]);
            default:
                return text.substr(0, at);
        }
    }

  private:
    // The fixed seed repeats the same draws on each run, so a failing case can be reproduced and
    // the counts of accepted and refused cases stay stable.
    std::mt19937 random_{20240531};

    // n must be above zero because it is a divisor; broken() returns early on a text without ASCII
    // bytes for that reason.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    std::string blanks() {
        static const char* const choices[] = {"", "", " ", "\n", "\t ", "\r\n  "};
        return choices[pick(6)];
    }
    std::string text() {
        static const char* const pieces[] = {"a",
                                             "Zq",
                                             "\\n",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\u00e9",
                                             "\\u5b9D",
                                             "\\ud83d\\ude00",
                                             "\\ud83d",
                                             "\\ude00",
                                             "\\u0000",
                                             "宝贝",
                                             "é",
                                             "😀",
                                             " ",
                                             "\\b\\f\\r\\t",
                                             "\t",
                                             "\x01",
                                             "\\x41",
                                             "\\'",
                                             "'",
                                             "\\u12",
                                             "\x7f"};
        std::string out = "\"";
        const int count = pick(5);
        for (int i = 0; i < count; i++) out += pieces[pick(sizeof pieces / sizeof pieces[0])];
        return out + "\"";
    }
    std::string number() {
        // Ten of these sixteen are JSON numbers; 01, 1., .5, +1, - and 1e are not. The
        // thirty-digit number and 1e999 would lose their value in a double, so they check that the
        // spelling is kept.
        static const char* const numbers[] = {
            "0",       "-0",   "12", "1.5", "1e5",
            "-2.5E-3", "1E+2", "01", "1.",  ".5",
            "+1",      "-",    "1e", "0.0", "123456789012345678901234567890",
            "1e999"};
        return numbers[pick(sizeof numbers / sizeof numbers[0])];
    }
    // Builds zero to three entries. Keys come from text(), so a key can be malformed or repeated
    // just as a value can.
    std::string container(int depth, char open, char close) {
        std::string out(1, open);
        const int count = pick(4);
        for (int i = 0; i < count; i++) {
            if (i) out += blanks() + "," + blanks();
            if (open == '{') out += text() + blanks() + ":" + blanks();
            out += value(depth + 1);
        }
        return out + blanks() + close;
    }
};

bool have_python() {
    return system("command -v python3 >/dev/null 2>&1") == 0;
}

// A differential test: the script reads the same cases with Python's module and prints one line
// for each, which must equal what read_whole gives. The expected outcome of a case is never
// written down here.
TEST(read_page_literal, json_read_as_pythons_json_module_reads_it) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    case_maker maker;
    std::vector<std::string> cases = {
        "{}",
        "[]",
        "\"\"",
        "0",
        " [1, 2] ",
        "{\"a\":{\"b\":[]}}",
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "['x']",
        "[1 2]",
        "[\"\\ud83d\\u0041\"]",
        "[\"a\\u0000b\"]",
        "[truex]",
        "[nul]",
        "[NaN]",
        "[Infinity]",
        "\"\t\"",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "[1]x",
        "{\"k\":1,\"k\":2}",
    };
    for (int i = 0; i < 3000; i++) {
        std::string value = maker.value(0);
        // Every third case, 1000 of the 3000, gets one change. The others can still be invalid
        // through a bad number or text piece.
        cases.push_back(i % 3 == 0 ? maker.broken(value) : value);
    }
    temp_dir dir;
    std::string lines;
    // In hex each case takes exactly one line, even when it contains line breaks or control bytes,
    // so line i of the output belongs to case i.
    for (const std::string& c : cases) lines += hex(c.c_str()) + "\n";
    const std::string input = dir.write("cases.txt", lines);
    const std::string script =
        std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/pages/json_canonical.py";
    FILE* python = popen(("python3 '" + script + "' '" + input + "'").c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::vector<std::string> expected;
    std::string line;
    // c is an int so that EOF stays distinct from byte 0xFF. A line counts only once its line
    // break has arrived, so output cut off in its last line fails the size check below.
    for (int c; (c = fgetc(python)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        expected.push_back(line);
        line.clear();
    }
    // The exit status and the number of lines are checked before the loop, which indexes expected
    // by the position of the case.
    ASSERT_EQ(pclose(python), 0);
    ASSERT_EQ(expected.size(), cases.size());
    int accepted = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(read_whole(cases[i], literal_dialect::json), expected[i]) << cases[i];
        accepted += expected[i] != "error";
    }
    // Both outcomes are well represented, or the comparison says little.
    EXPECT_GT(accepted, 500);
    // With 22 fixed and 3000 random cases, the accepted ones must number between 501 and 2521.
    EXPECT_LT(accepted, static_cast<int>(cases.size()) - 500);
}

struct dialect_case {
    const char* name;
    literal_dialect dialect;
    std::string text;
    std::string expected;  // "error", or the canonical form of the value read
};

TEST(read_page_literal, page_habits_are_read_in_their_dialects_only) {
    using d = literal_dialect;
    const std::string quoted = "{a: 1, 'b': 'x\\'y', \"c\": [1, 2,],}";
    // Traced by hand: x\'y becomes the bytes 78 27 79, keys read alike whether bare, single or
    // double quoted, and the trailing commas add no member.
    const std::string quoted_value = "ok {s:61:n:1,s:62:s:782779,s:63:[n:1,n:2]}";
    const std::string commented = "{a: 1 /* note */, // line\n b: 2}";
    // In scripts a value that is more than a literal reads as null, even when it begins like one:
    // 'a' + b, nullable, 0x1F. Its end is the comma or bracket at its own level, so the ')' inside
    // a quoted text closes nothing. The escape \x00 adds no byte, which leaves 4162 for 'A' and
    // 'b'.
    const dialect_case cases[] = {
        {"single quotes, unquoted keys, trailing commas", d::object, quoted, quoted_value},
        {"the same in JSON", d::json, quoted, "error"},
        {"in scripts", d::script, quoted, quoted_value},
        {"comments in scripts", d::script, commented, "ok {s:61:n:1,s:62:n:2}"},
        {"comments in object literals", d::object, commented, "error"},
        {"keys of digits and $ and _", d::object, "{0: 'z', $k: 1, _x: 2}",
         "ok {s:30:s:7a,s:246b:n:1,s:5f78:n:2}"},
        {"a TAB inside a text", d::object, "['a\tb']", "ok [s:610962]"},
        {"a TAB inside a JSON text", d::json, "[\"a\tb\"]", "error"},
        {"a line break inside a text", d::script, "['a\nb']", "error"},
        {"hex escapes in scripts", d::script, "'\\x41\\x00b'", "ok s:4162"},
        {"hex escapes elsewhere", d::object, "'\\x41'", "error"},
        {"expressions read as null", d::script,
         "{t: +new Date, f: function (a) { return {x: [1, ')']}; }, s: 'a' + b, n: .5, "
         "u: undefined, c: x ? 'y' : \"z\", k: nullable, h: 0x1F, q: `a${b}`}",
         "ok {s:74:z,s:66:z,s:73:z,s:6e:z,s:75:z,s:63:z,s:6b:z,s:68:z,s:71:z}"},
        {"an expression in JSON", d::json, "{\"t\": x}", "error"},
        {"an expression in an object literal", d::object, "{t: x}", "error"},
        {"brackets that do not match", d::script, "{a: f(1]}", "error"},
        {"an expression without an end", d::script, "{a: f(1, 2}", "error"},
        {"an empty value", d::script, "{a: , b: 1}", "error"},
        {"a statement after an expression", d::script, "{a: f(); b: 1}", "error"},
        {"a literal among expressions keeps its value", d::script, "[f(x), 'k', g[1]]",
         "ok [z,s:6b,z]"},
    };
    for (const dialect_case& c : cases)
        EXPECT_EQ(read_whole(c.text, c.dialect), c.expected) << c.name;
}

// nested(3, "[", "]") gives "[[[]]]"; the innermost pair is empty.
std::string nested(int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; i++) text += open;
    for (int i = 0; i < depth; i++) text += close;
    return text;
}

// `depth` objects, each the member "a" of the one around it, the innermost {"a":1}.
std::string objects(int depth) {
    // objects(2) gives {"a":{"a":1}}. The innermost number adds no level of its own, so the depth
    // equals the count of braces.
    std::string text;
    for (int i = 0; i < depth; i++) text += "{\"a\":";
    text += "1";
    for (int i = 0; i < depth; i++) text += "}";
    return text;
}

TEST(read_page_literal, nesting_and_values_are_bounded) {
    const int limit = PAGE_LITERAL_DEPTH_MAX;
    for (literal_dialect dialect : {literal_dialect::json, literal_dialect::script}) {
        EXPECT_NE(read_whole(nested(limit, "[", "]"), dialect), "error");
        literal_reading reading;
        ASSERT_EQ(read_page_literal(nested(limit + 1, "[", "]"), 0, dialect, &reading), 0);
        EXPECT_STREQ(reading.error, "嵌套层数超过上限");
        // The opening brackets stand at offsets 0 to limit, and the one at offset limit is the
        // first too deep. The error points at that bracket and not at the end of the text.
        EXPECT_EQ(reading.error_at, static_cast<size_t>(limit));
        EXPECT_NE(read_whole(objects(limit), dialect), "error");
        EXPECT_EQ(read_whole(objects(limit + 1), dialect), "error");
    }
    // Brackets inside an expression count apart from the literal's own.
    const std::string call = nested(limit, "(", ")");
    // The call has as many parentheses as the limit allows and already sits inside one object. It
    // would be refused if both were counted together; the next line adds one parenthesis and is.
    EXPECT_EQ(read_whole("{a: f" + call + "}", literal_dialect::script), "ok {s:61:z}");
    EXPECT_EQ(read_whole("{a: f(" + call + ")}", literal_dialect::script), "error");

    // The array itself and its values: PAGE_LITERAL_VALUES_MAX in all.
    std::string values = "[";
    // Adds one zero fewer than the limit, because the array counts as a value too. With a limit of
    // 4 the text would be "[0,0,0]".
    for (size_t i = 0; i + 1 < PAGE_LITERAL_VALUES_MAX; i++) values += i ? ",0" : "0";
    values += "]";
    literal_reading at_limit;
    EXPECT_EQ(read_page_literal(values, 0, literal_dialect::json, &at_limit), 1);
    // Inserting after the opening bracket adds exactly one value and keeps the text valid JSON, so
    // only the count can be the reason for the refusal.
    values.insert(1, "0,");
    literal_reading past;
    ASSERT_EQ(read_page_literal(values, 0, literal_dialect::json, &past), 0);
    EXPECT_STREQ(past.error, "数据项超过上限");
}

TEST(read_page_literal, every_cut_of_a_literal_is_refused_as_incomplete) {
    // One literal holding every construct that a cut can land in: both quotes, an escaped
    // surrogate pair, signs and exponents, keywords, empty containers, a comment and a call.
    const std::string full =
        "{itemId: '608112340101', \"t\": \"\\u5b9d\\ud83d\\ude00\", n: [-1.5e3, true, false, "
        "null], s: {a: 'x\\'', b: [], c: {}}, /* c */ e: f(1, [2]), 'z': 0}";
    literal_reading whole;
    ASSERT_EQ(read_page_literal(full, 0, literal_dialect::script, &whole), 1) << whole.error;
    // The end must be the last byte of the text; otherwise some cuts below would still hold a
    // complete literal.
    EXPECT_EQ(whole.end, full.size());
    // Starts with the empty text. Wherever the cut falls, even halfway through an escape, a
    // keyword or a comment, the message must say incomplete and not report an unexpected
    // character.
    for (size_t cut = 0; cut < full.size(); cut++) {
        literal_reading reading;
        ASSERT_EQ(read_page_literal(full.substr(0, cut), 0, literal_dialect::script, &reading), 0)
            << cut;
        EXPECT_STREQ(reading.error, "数据不完整") << full.substr(0, cut);
    }
}

TEST(read_page_literal, reading_starts_after_blanks_and_ends_after_the_literal) {
    const std::string text = "var x =  {\"a\": [1, \"2\"]} ; rest {";
    literal_reading reading;
    // Offset 7 is the first of two blanks before the brace at offset 9. The unclosed brace after
    // "rest" does no harm, since nothing past the literal is judged.
    ASSERT_EQ(read_page_literal(text, 7, literal_dialect::json, &reading), 1);
    EXPECT_EQ(reading.end, text.find(';') - 1);
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(reading.value.get(), "a");
    EXPECT_STREQ(literal_scalar_text(cJSON_GetArrayItem(a, 0)), "1");
    EXPECT_STREQ(literal_scalar_text(cJSON_GetArrayItem(a, 1)), "2");
    // Numbers and texts both give their characters; a container has no scalar text and gives null.
    EXPECT_EQ(literal_scalar_text(a), nullptr);

    // Numbers keep their text: a price written 12.50 stays 12.50.
    literal_reading number;
    ASSERT_EQ(read_page_literal("12.50", 0, literal_dialect::json, &number), 1);
    EXPECT_STREQ(literal_scalar_text(number.value.get()), "12.50");

    literal_reading wrong;
    ASSERT_EQ(read_page_literal("{\"a\" 1}", 0, literal_dialect::json, &wrong), 0);
    // The blank at offset 4 is skipped, so the error points at the 1 at offset 5, where a colon
    // had to be.
    EXPECT_EQ(wrong.error_at, 5u);
    EXPECT_STREQ(wrong.error, "不是预期的字符");
    EXPECT_EQ(canonical_of("[1]", literal_dialect::json), "ok [n:1]");
}

}  // namespace
