/*
 * Turns the rule texts into checked values, tells whether a rule changes anything, and describes
 * the rules for the log. Numbers pass through trimming, parse_decimal and a range check; title
 * texts are checked as UTF-8 and then converted to GBK. A parser stores its result only after its
 * last check, so a refused text leaves the earlier value standing. Literals and messages here are
 * UTF-8, so the log line is converted piece by piece around the GBK title texts.
 */
#include "model/export_rules.h"

#include <cstring>

#include "model/decimal.h"
#include "model/export_options.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Digits of a factor or an amount before the point.
constexpr int FACTOR_INTEGER_DIGITS = 4;
// Seven digits admit amounts above a million, such as 9999999.99; the range check in
// parse_price_add refuses those.
constexpr int ADD_INTEGER_DIGITS = 7;
constexpr int ADD_DECIMALS = 2;
constexpr int STOCK_DIGITS = 6;

// "1.20", "1.125": the factor with two to four decimals.
std::string factor_text(int64_t factor) {
    std::string fraction = std::to_string(factor % PRICE_FACTOR_ONE);
    // The remainder loses its leading zeros, so they are put back before trailing ones are cut:
    // 10050 gives "50", then "0050", then "005", hence "1.005". 12000 stops at two decimals,
    // "1.20".
    fraction.insert(0, PRICE_FACTOR_DECIMALS - fraction.size(), '0');
    while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
    return std::to_string(factor / PRICE_FACTOR_ONE) + "." + fraction;
}

// Returns UTF-8, unlike describe_title; the caller converts it.
std::string describe_price(const export_rules& rules) {
    if (!price_rule_active(rules)) return "价格 不变";
    // format_cents writes the minus itself, so only the plus is added here: "+5.00" or "-3.50".
    std::string text = "价格 ×" + factor_text(rules.price_factor) + " " +
                       (rules.price_add < 0 ? "" : "+") + format_cents(rules.price_add);
    if (rules.rounding != price_rounding::none)
        text +=
            std::string(" 取整到 ") +
            (rules.rounding == price_rounding::ninety ? ".90" : price_round_text(rules.rounding));
    return text;
}

// GBK: the rule texts are GBK already.
std::string describe_title(const export_rules& rules) {
    if (!title_rule_active(rules)) return gbk_from_utf8("标题 不变");
    std::string text;
    if (!rules.title_replacements.empty())
        text += gbk_from_utf8(
            ("标题替换 " + std::to_string(rules.title_replacements.size()) + " 条").c_str());
    // Only the label is converted; the prefix is GBK already, and a second conversion would garble
    // it.
    if (!rules.title_prefix.empty())
        text +=
            (text.empty() ? "" : ", ") + gbk_from_utf8("标题前缀 \"") + rules.title_prefix + '"';
    if (!rules.title_suffix.empty())
        text +=
            (text.empty() ? "" : ", ") + gbk_from_utf8("标题后缀 \"") + rules.title_suffix + '"';
    return text;
}

}  // namespace

bool price_rule_active(const export_rules& rules) {
    return rules.price_factor != PRICE_FACTOR_ONE || rules.price_add != 0 ||
           rules.rounding != price_rounding::none;
}

bool title_rule_active(const export_rules& rules) {
    return !rules.title_replacements.empty() || !rules.title_prefix.empty() ||
           !rules.title_suffix.empty();
}

// Zero is a real fixed stock, so only a negative value means unchanged.
bool stock_rule_active(const export_rules& rules) {
    return rules.stock >= 0;
}

std::string parse_price_factor(const std::string& text, int64_t* factor) {
    int64_t value = 0;
    // The result is already in ten-thousandths: "1.2" gives 12000. No sign is accepted.
    if (!parse_decimal(trimmed(text).c_str(), PRICE_FACTOR_DECIMALS, FACTOR_INTEGER_DIGITS, false,
                       &value))
        return "价格倍数必须是数字，最多 4 位小数，例如 1.2";
    if (value == 0) return "价格倍数不能为 0";
    // "1000" gives 10000000 and passes; "1000.0001" gives 10000001 and is refused.
    if (value > PRICE_FACTOR_MAX) return "价格倍数不能大于 1000";
    *factor = value;
    return std::string();
}

std::string parse_price_add(const std::string& text, int64_t* cents) {
    int64_t value = 0;
    if (!parse_decimal(trimmed(text).c_str(), ADD_DECIMALS, ADD_INTEGER_DIGITS, true, &value))
        return "加价必须是数字（可以是负数），最多 2 位小数，例如 5 或 -3.50";
    if (value > PRICE_ADD_MAX_CENTS || value < -PRICE_ADD_MAX_CENTS)
        return "加价不能超过 1000000 元";
    *cents = value;
    return std::string();
}

std::string parse_price_round(const std::string& text, price_rounding* rounding) {
    const std::string t = trimmed(text);
    // The choices are compared as text, not as numbers, so "1.0" is refused although "1" is
    // accepted.
    if (t == "none" || t.empty()) {
        *rounding = price_rounding::none;
    } else if (t == "0.1") {
        *rounding = price_rounding::tenth;
    } else if (t == "1") {
        *rounding = price_rounding::whole;
    } else if (t == ".9" || t == "0.9") {
        *rounding = price_rounding::ninety;
    } else {
        return "取整方式必须是 none、0.1、1 或 .9";
    }
    return std::string();
}

std::string parse_stock(const std::string& text, int* stock) {
    const std::string t = trimmed(text);
    // Handled before parse_decimal, which refuses a text without digits.
    if (t.empty()) {
        *stock = -1;
        return std::string();
    }
    int64_t value = 0;
    if (!parse_decimal(t.c_str(), 0, STOCK_DIGITS, false, &value) || value > STOCK_MAX)
        return "库存必须是 0 到 999999 之间的整数，留空表示不变";
    *stock = static_cast<int>(value);
    return std::string();
}

std::string parse_switch(const std::string& text, bool* on) {
    const std::string t = trimmed(text);
    if (t != "1" && t != "0") return "必须是 1 或 0";
    *on = t == "1";
    return std::string();
}

std::string parse_rule_text(const std::string& utf8, std::string* gbk) {
    // The text is not trimmed, so blanks at either end remain part of the rule.
    if (utf8.find_first_of("\t\r\n") != std::string::npos) return "文字中不能有制表符或换行";
    // Checked before the conversion, so that the message can show the offending character.
    const std::string missing = first_char_without_gbk(utf8.c_str());
    if (!missing.empty()) return "文字中的字符 \"" + missing + "\" 无法用 GBK 表示";
    std::string converted = gbk_from_utf8(utf8.c_str());
    // The limit counts GBK bytes, so it is measured after conversion: 100 Chinese characters of
    // two bytes each just fit.
    if (converted.size() > RULE_TEXT_MAX_BYTES)
        return "文字太长，最多 " + std::to_string(RULE_TEXT_MAX_BYTES) + " 字节（GBK）";
    *gbk = std::move(converted);
    return std::string();
}

std::string parse_title_replacement(const std::string& utf8, title_replacement* replacement) {
    // Later equals signs belong to the new text: "a=b=c" replaces "a" with "b=c".
    const size_t equals = utf8.find('=');
    if (equals == std::string::npos) return "标题替换要写成 旧文字=新文字";
    if (equals == 0) return "标题替换的旧文字不能为空";
    // Both halves are collected here first, so a refused new text does not leave the caller with a
    // half-changed replacement.
    title_replacement parsed;
    std::string message = parse_rule_text(utf8.substr(0, equals), &parsed.from);
    if (message.empty()) message = parse_rule_text(utf8.substr(equals + 1), &parsed.to);
    if (!message.empty()) return message;
    *replacement = std::move(parsed);
    return std::string();
}

// Returns spellings that parse_price_round accepts, so a written setting reads back as the same
// rounding.
const char* price_round_text(price_rounding rounding) {
    switch (rounding) {
        case price_rounding::tenth:
            return "0.1";
        case price_rounding::whole:
            return "1";
        case price_rounding::ninety:
            return ".9";
        case price_rounding::none:
            break;
    }
    return "none";
}

std::string describe_export_rules(const export_rules& rules, const export_options& options) {
    const std::string stock =
        stock_rule_active(rules) ? "库存 固定为 " + std::to_string(rules.stock) : "库存 不变";
    const char* pictures = options.full_size_pictures ? "图片 下载原图" : "图片 按原地址";
    // describe_title is joined in unconverted because it returns GBK; the pieces around it are
    // still UTF-8.
    return gbk_from_utf8(("导出规则: " + describe_price(rules) + "; ").c_str()) +
           describe_title(rules) + gbk_from_utf8(("; " + stock + "; " + pictures).c_str());
}
