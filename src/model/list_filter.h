// What the main window's item list shows beside the rows themselves, without widgets: the price
// the export will write, the title filter, the rows the list commands act on while a filter
// shows only some rows, and the row count text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct export_rules;

// The price the export writes for a row listed with `price` (GBK): the price rule's result, or
// "" when no price rule is in force or the price is no number (the export then keeps it).
std::string export_price_text(const export_rules& rules, const char* price);

// A filter on the titles: a text the title must contain, Latin letters in either case.
struct title_filter {
    std::string text;          // GBK; empty: every title matches
    bool unmatchable = false;  // the text holds a character GBK has not: no title has it
};

// The filter for a text the user typed (UTF-8).
title_filter title_filter_from(const std::string& utf8);

// Whether `title` (GBK) contains the filter's text. The two are walked character by character,
// so the second byte of a double-byte character never matches a letter.
bool title_matches(const std::string& title, const title_filter& filter);
bool filter_active(const title_filter& filter);

// The rows a command acts on: those both selected and shown (indices ascending).
std::vector<int> acting_rows(const std::vector<bool>& selected, const std::vector<bool>& shown);
// The shown rows' indices, ascending.
std::vector<int> shown_rows(const std::vector<bool>& shown);
// The selection after "反选": every shown row flipped, every hidden row unselected.
std::vector<bool> inverted_selection(const std::vector<bool>& selected,
                                     const std::vector<bool>& shown);

// Status bar part 0: "%d 个宝贝" (UTF-8).
void row_count_text(int rows, char* out, size_t size);
// Status bar part 0 (UTF-8): "显示 N / M 个宝贝" while a filter is active, else "%d 个宝贝".
std::string shown_count_text(int shown, int rows, bool filtering);
