// The shipping place of a page ("广东东莞", "上海") as the record's province and city.
#pragma once

#include <string>

struct page_place {
    std::string state;  // the province ("广东"); "" when the place names none
    std::string city;   // the city ("东莞"); a municipality is its own city ("上海" / "上海")
};

// Splits a place (UTF-8) at its province: a known province (or region, municipality, special
// administrative region) at its start, a "省" or "市" after it skipped, the rest the city with a
// trailing "市" removed. A place without a known province gives "" for both.
page_place split_page_place(const std::string& place);
