// Decimal numbers as whole numbers of small units, so that no binary fraction decides a
// rounding: the reading of the rules' numbers and the writing of cents.
#pragma once

#include <cstdint>
#include <string>

// Reads an optional sign (when `signed_ok`), digits, and an optional "." with at most
// `decimals` digits (at least one digit in all, at most `integer_digits` before the point) into
// a whole number of 10^-decimals units. 1 read, 0 not such a number.
[[nodiscard]] int parse_decimal(const char* text, int decimals, int integer_digits, bool signed_ok,
                                int64_t* scaled);

// "%d.%02d" of a number of cents, with a "-" when negative.
std::string format_cents(int64_t cents);
