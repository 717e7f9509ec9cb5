// The checks of a package line that the seller tool's import would refuse or mangle, shared by
// `baobei-cli check` and the export (which checks every package it writes).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/title_rule.h"
#include "package/package_reader.h"

// The seller tool's import refuses a title longer than the marketplace takes (30 Chinese
// characters), the limit the title rule cuts to.
inline constexpr size_t CHECK_TITLE_MAX_BYTES = TITLE_LIMIT_BYTES;
// The marketplace's description length: 5 to 25,000 characters (the listing form's limits).
inline constexpr size_t CHECK_DESCRIPTION_MIN_CHARS = 5;
inline constexpr size_t CHECK_DESCRIPTION_MAX_CHARS = 25000;
// The import cuts the property columns beyond the item service's limits: at most 35 cateProps
// pairs in at most 549 bytes, propAlias 511 bytes, inputValues 3,999 bytes (GBK).
inline constexpr size_t CHECK_CATE_PROPS_MAX_PAIRS = 35;
inline constexpr size_t CHECK_CATE_PROPS_MAX_BYTES = 549;
inline constexpr size_t CHECK_PROP_ALIAS_MAX_BYTES = 511;
inline constexpr size_t CHECK_INPUT_VALUES_MAX_BYTES = 3999;
// Main pictures of one item on the marketplace: 5 at most.
inline constexpr size_t CHECK_MAIN_PICTURES_MAX = 5;
// The picture size the export brings every picture under (the import refuses larger ones) is
// IMAGE_SIZE_LIMIT of the picture layer.

// The fault of each picture file probed ("" for none), by path.
using picture_faults = std::unordered_map<std::string, std::string>;

// Appends the problems of one item (its own reading problems first) to `problems`. `probed`
// (may be null) keeps the picture files probed across the items of one package.
void check_package_item(const package_item& item, std::vector<package_problem>* problems,
                        picture_faults* probed = nullptr);

// Reads and checks the package at `path`, giving each problem of the file and its items to
// `report` in file order. `items` and `items_with_problems` receive the counts (may be null); a
// line the reader refused counts as an item with a problem. 1 read to its end; -1 refused, with
// the reason in `error`.
[[nodiscard]] int check_package_file(const std::string& path,
                                     const std::function<void(const package_problem&)>& report,
                                     long* items, long* items_with_problems, std::string* error);

// "第 N 行 (KEY): reason" (UTF-8); without a key "第 N 行: reason", without a line "reason".
std::string format_package_problem(const package_problem& problem);
