// What the seller asks to change in every exported item: price, title and stock. Applied while a
// package line is composed, never to the stored items, so the same items can be exported again
// with other rules. The defaults change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct export_options;

// A price factor in ten-thousandths: 10000 is ×1.
inline constexpr int64_t PRICE_FACTOR_ONE = 10000;
// The factor a seller may give at most (×1000), and its decimals.
inline constexpr int64_t PRICE_FACTOR_MAX = 1000 * PRICE_FACTOR_ONE;
inline constexpr int PRICE_FACTOR_DECIMALS = 4;
// The amount added, at most this much either way, in cents (a million yuan).
inline constexpr int64_t PRICE_ADD_MAX_CENTS = 100000000;
// A fixed stock at most (the marketplace's own limit of one item's quantity).
inline constexpr int STOCK_MAX = 999999;
// Title replacements at most, and GBK bytes of one rule text at most.
inline constexpr size_t TITLE_REPLACEMENTS_MAX = 100;
inline constexpr size_t RULE_TEXT_MAX_BYTES = 200;

// How a price is rounded after factor and amount.
enum class price_rounding {
    none,    // to the cent the column holds
    tenth,   // to the nearest 0.10
    whole,   // to the nearest 1.00
    ninety,  // up to the nearest price that ends in .90
};

struct title_replacement {
    std::string from;  // GBK, never empty
    std::string to;    // GBK, may be empty
};

struct export_rules {
    int64_t price_factor = PRICE_FACTOR_ONE;  // ten-thousandths, > 0
    int64_t price_add = 0;                    // cents, may be negative
    price_rounding rounding = price_rounding::none;
    std::vector<title_replacement> title_replacements;  // applied in order
    std::string title_prefix, title_suffix;             // GBK
    int stock = -1;                                     // -1 unchanged, else the fixed quantity
};

bool price_rule_active(const export_rules& rules);
bool title_rule_active(const export_rules& rules);
bool stock_rule_active(const export_rules& rules);

// Parsers of the rule texts, shared by the settings file, the dialog and the command line.
// Each returns "" when the text is accepted (the value stored through the pointer), else the
// message that refuses it (UTF-8); the value is then left alone.
std::string parse_price_factor(const std::string& text, int64_t* factor);
std::string parse_price_add(const std::string& text, int64_t* cents);
// "none", "0.1", "1" or ".9" (also "0.9").
std::string parse_price_round(const std::string& text, price_rounding* rounding);
// "" (unchanged) or a whole number 0..STOCK_MAX.
std::string parse_stock(const std::string& text, int* stock);
// "1" or "0".
std::string parse_switch(const std::string& text, bool* on);
// A text of the title rules in UTF-8, converted to GBK: no TAB, CR or LF, nothing GBK cannot
// hold, at most RULE_TEXT_MAX_BYTES bytes of GBK.
std::string parse_rule_text(const std::string& utf8, std::string* gbk);
// "OLD=NEW" in UTF-8 (split at the first "="; OLD not empty).
std::string parse_title_replacement(const std::string& utf8, title_replacement* replacement);

// The texts a setting names the rules by.
const char* price_round_text(price_rounding rounding);

// The log line that names the rules in force (GBK), and how pictures are fetched, like
// "导出规则: 价格 ×1.20 +5.00 取整到 .90; 标题替换 2 条; 库存 不变; 图片 下载原图".
std::string describe_export_rules(const export_rules& rules, const export_options& options);
