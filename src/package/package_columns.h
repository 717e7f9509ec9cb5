// The columns of the data package: key (head line 2), caption (head line 3) and what an item
// line writes, plus the fixed three-line head built from them. The writer writes the first 60;
// the reader knows all 67 of the latest generation (each older one's keys are a prefix of them).
#pragma once

#include <cstddef>
#include <string>

// Positions of the columns that cache_read_for_export returns, in its select order.
enum export_column {
    EXP_TITLE,
    EXP_CID,
    EXP_STUFF_STATUS,
    EXP_LOCATION_STATE,
    EXP_LOCATION_CITY,
    EXP_ITEM_TYPE,
    EXP_PRICE,
    EXP_AUCTION_INCREMENT,
    EXP_NUM,
    EXP_VALID_THRU,
    EXP_HAS_INVOICE,
    EXP_HAS_WARRANTY,
    EXP_APPROVE_STATUS,
    EXP_HAS_SHOWCASE,
    EXP_CATE_PROPS,
    EXP_PROPS_NAME,
    EXP_SKU_PROPS,
    EXP_INPUT_PIDS,
    EXP_INPUT_VALUES,
    EXP_PROP_ALIAS,
    EXP_AUTO_FILL,
    EXP_NUM_ID,
    EXP_IS_XINPIN,
    EXP_FOODPARAME,
    EXP_FEATURES,
    EXP_ITEM_SIZE,
    EXP_ITEM_WEIGHT,
    EXP_SUBTITLE,
    EXP_PICTURE2,
    EXP_DESCRIPTION2,
    EXP_WIRELESS_DESC2,
    EXP_NONE = -1,
};

// How an item line writes a column. Cache values are outside data: an unquoted one has its TAB,
// CR, LF and '"' turned into spaces and a quoted one its '"' doubled, so that no value can
// break the line into other fields or lines.
enum class column_form {
    raw,              // the cache value, unquoted
    doubled,          // "value" with inner quotes doubled
    one_line,         // doubled, with TAB, CR and LF as spaces: a text the seller tool shows on
                      // one line (descriptions keep their line breaks, as its own export does)
    constant,         // the constant text
    constant_quoted,  // "constant"
    nothing,          // empty field
    properties,       // cateProps doubled when "下载宝贝属性" is checked, else ""
    wireless,  // wireless_desc2 doubled when "下载手机端宝贝描述" is checked, else ""
    custom,    // the custom property text, doubled
};

struct package_column {
    const char* key;
    const char* caption;  // UTF-8
    column_form form;
    export_column source;  // cache column for raw/quoted/doubled forms
    const char* constant;  // text of the constant forms
};

// Columns the writer writes.
inline constexpr int PACKAGE_COLUMNS = 60;
// Columns the reader knows by key and caption; those past PACKAGE_COLUMNS are never written.
inline constexpr int PACKAGE_KNOWN_COLUMNS = 67;
extern const package_column package_columns[PACKAGE_KNOWN_COLUMNS];

// Index of the known column with this key (exact bytes), or -1.
int package_column_by_key(const char* key, size_t length);
// Index of the known column with this caption (UTF-8, exact bytes): the caption of the latest
// generation, or one of package_caption_aliases; -1 for none.
int package_column_by_caption(const char* caption, size_t length);

// A caption an older generation (or another writer) gives a known column, beside the one the
// table writes.
struct package_caption {
    const char* caption;  // UTF-8
    const char* key;
};
// The generations public writers use have 34, 41, 45, 54, 58, 60, 63 and 67 columns, each one's
// keys a prefix of the 67; their captions are the table's but for these.
inline constexpr size_t PACKAGE_CAPTION_ALIASES = 8;
extern const package_caption package_caption_aliases[PACKAGE_CAPTION_ALIASES];

// "version 1.00", the keys and the captions of `columns` columns (PACKAGE_COLUMNS or
// PACKAGE_KNOWN_COLUMNS; anything else is taken as PACKAGE_COLUMNS), each line ending with LF,
// in UTF-8.
std::string package_head_utf8(int columns = PACKAGE_COLUMNS);
