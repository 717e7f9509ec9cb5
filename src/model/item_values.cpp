#include "model/item_values.h"

#include "util/text.h"

int64_t price_cents(std::string_view text) {
    const size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (!all_digits(whole) || (dot != std::string_view::npos && !all_digits(fraction))) return -1;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() > PRICE_INTEGER_DIGITS_MAX) return -1;
    if (fraction.size() > PRICE_DECIMALS_WRITTEN &&
        fraction.substr(PRICE_DECIMALS_WRITTEN).find_first_not_of('0') != std::string_view::npos)
        return -1;
    int64_t cents = std::stoll(std::string(whole)) * 100;
    for (size_t i = 0; i < PRICE_DECIMALS_WRITTEN && i < fraction.size(); i++)
        cents += (fraction[i] - '0') * (i == 0 ? 10 : 1);
    if (cents < PRICE_MIN_CENTS || cents > PRICE_MAX_CENTS) return -1;
    return cents;
}

std::string price_as_written(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 <= PRICE_DECIMALS_WRITTEN)
        return std::string(text);
    const std::string_view beyond = text.substr(dot + 1 + PRICE_DECIMALS_WRITTEN);
    if (beyond.find_first_not_of('0') != std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, dot + 1 + PRICE_DECIMALS_WRITTEN));
}

int64_t quantity_value(std::string_view text) {
    if (!all_digits(text)) return -1;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > QUANTITY_DIGITS_MAX) return -1;
    const int64_t value = std::stoll(std::string(text));
    return value <= QUANTITY_MAX ? value : -1;
}
