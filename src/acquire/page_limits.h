// The limits of the page converter (item pages and the answers of their data calls turned into
// item records), in one place. Every value from a page is outside input.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest page or answer read; a larger one is refused whole.
inline constexpr size_t PAGE_TEXT_MAX_BYTES = 10 * 1024 * 1024;
// Object literals nested deeper than this are refused (their reader recurses once per level).
inline constexpr int PAGE_LITERAL_DEPTH_MAX = 64;
// Values one literal may hold: a bound on the memory of its tree (about 80 bytes a value), far
// above the few tens of thousands of a large item's data.
inline constexpr size_t PAGE_LITERAL_VALUES_MAX = 500000;
// Places of one marker (such as "_DATA_Detail") tried in one text before it counts as absent,
// so that a page full of markers still costs a few passes over its text.
inline constexpr int PAGE_MARKER_TRIES = 4;
// The head of a page searched for its <meta> charset.
inline constexpr size_t PAGE_META_SCAN_BYTES = 64 * 1024;
// Ids (item, category, property, value, SKU): decimal digits, at most this many (the cache's
// item id field; a double holds them exactly).
inline constexpr size_t PAGE_ID_DIGITS_MAX = 15;
// Prices and quantities are read as every record's are (model/item_values.h).
// The package's sale property aliases, in GBK bytes.
inline constexpr size_t PAGE_PROP_ALIAS_MAX_BYTES = 511;
