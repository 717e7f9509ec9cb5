// The page converter: items from the marketplace's own pages. A saved item page (HTML and its
// scripts, UTF-8 or GBK) and any captured answers of its data calls become the
// `item_get_response` record that map_item_record takes, with a list of what was read, filled
// with neutral values and lacking. It reads the pages; it never runs their scripts.
//
// What no page carries: the ids of the attributes other than the sale properties (they go into
// the findings as text, not into props), invoice and warranty (false), the listing period (7),
// the seller's own typed-in properties (input_pids, input_str: ""). Prices are the listed ones,
// never a promotion; stock is the live layer's where there is one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "acquire/page_forms.h"
#include "acquire/page_item.h"

struct page_record {
    std::string json;     // {"item_get_response":{"item":{...}}} on one line, UTF-8
    std::string item_id;  // num_iid
    page_form form = page_form::none;
    std::vector<page_finding> findings;
    std::string refusal;  // UTF-8: why no record was made, naming the value or what lacks
};

// Builds the record of the first part that carries an item; the others fill what it lacks: a
// description (getdesc answer or desc script), the live layer, the HTML lists of its page.
// The record is checked as the loader maps it. Returns 1 (json, item_id, findings set) or 0
// (refusal set: no item, an id that is no digits, a price or quantity out of range, two SKUs
// of one combination, ...), -1 when memory ran out.
[[nodiscard]] int build_page_record(const std::vector<const page_part*>& parts, page_record* out);

// read_page_part of each text, then build_page_record. Texts that carry nothing usable are
// passed over (a page whose data its scripts load, beside the answers that carry it); when no
// text carries an item, the refusal names why each did not.
[[nodiscard]] int page_record_from_texts(const std::vector<std::string_view>& texts,
                                         page_record* out);

// The findings as one line: "读到: ...; 填入: ...; 缺少: ...; 说明: ..." (kinds without
// findings left out).
std::string page_findings_line(const std::vector<page_finding>& findings);
