/*
 * Pairs each package column's key and caption with the way its field is written, finds a column by
 * either name and builds the three head lines from that same table. Both lookups return a position
 * in the table, and a caption the table lacks is tried against the aliases, which lead back to a
 * column through its key. That position is also the column's place in the head, so moving a row
 * moves its key and caption there and changes what the lookups return. The names are kept and
 * compared as UTF-8 bytes, so text in GBK has to be converted before a caption is looked up.
 */
#include "package/package_columns.h"

#include <cstring>

namespace {
using f = column_form;
}  // namespace

// The spellings "is_lighting_consigment" and "sku 条形码" are the seller tool's own.
// The seven columns after the 60th came with later generations of the seller tool; their values
// are the seller tool's own for an ordinary item.
const package_column package_columns[PACKAGE_KNOWN_COLUMNS] = {
    {"title", "宝贝名称", f::one_line, EXP_TITLE, nullptr},
    {"cid", "宝贝类目", f::raw, EXP_CID, nullptr},
    {"seller_cids", "店铺类目", f::constant_quoted, EXP_NONE, ""},
    {"stuff_status", "新旧程度", f::raw, EXP_STUFF_STATUS, nullptr},
    {"location_state", "省", f::one_line, EXP_LOCATION_STATE, nullptr},
    {"location_city", "城市", f::one_line, EXP_LOCATION_CITY, nullptr},
    {"item_type", "出售方式", f::raw, EXP_ITEM_TYPE, nullptr},
    {"price", "宝贝价格", f::raw, EXP_PRICE, nullptr},
    {"auction_increment", "加价幅度", f::constant_quoted, EXP_NONE, "0.00"},
    {"num", "宝贝数量", f::raw, EXP_NUM, nullptr},
    {"valid_thru", "有效期", f::raw, EXP_VALID_THRU, nullptr},
    {"freight_payer", "运费承担", f::constant, EXP_NONE, "0"},
    {"post_fee", "平邮", f::constant, EXP_NONE, "0"},
    {"ems_fee", "EMS", f::constant, EXP_NONE, "0"},
    {"express_fee", "快递", f::constant, EXP_NONE, "0"},
    {"has_invoice", "发票", f::raw, EXP_HAS_INVOICE, nullptr},
    {"has_warranty", "保修", f::raw, EXP_HAS_WARRANTY, nullptr},
    {"approve_status", "放入仓库", f::raw, EXP_APPROVE_STATUS, nullptr},
    {"has_showcase", "橱窗推荐", f::constant, EXP_NONE, "0"},
    {"list_time", "开始时间", f::constant_quoted, EXP_NONE, ""},
    {"description", "宝贝描述", f::doubled, EXP_DESCRIPTION2, nullptr},
    {"cateProps", "宝贝属性", f::properties, EXP_CATE_PROPS, nullptr},
    {"postage_id", "邮费模版ID", f::constant, EXP_NONE, "0"},
    {"has_discount", "会员打折", f::constant, EXP_NONE, "0"},
    {"modified", "修改时间", f::constant_quoted, EXP_NONE, ""},
    {"upload_fail_msg", "上传状态", f::constant_quoted, EXP_NONE, "200"},
    {"picture_status", "图片状态", f::constant_quoted, EXP_NONE, ""},
    {"auction_point", "返点比例", f::constant, EXP_NONE, "0"},
    {"picture", "新图片", f::doubled, EXP_PICTURE2, nullptr},
    {"video", "视频", f::constant_quoted, EXP_NONE, ""},
    {"skuProps", "销售属性组合", f::doubled, EXP_SKU_PROPS, nullptr},
    {"inputPids", "用户输入ID串", f::doubled, EXP_INPUT_PIDS, nullptr},
    {"inputValues", "用户输入名-值对", f::doubled, EXP_INPUT_VALUES, nullptr},
    {"outer_id", "商家编码", f::constant_quoted, EXP_NONE, ""},
    {"propAlias", "销售属性别名", f::doubled, EXP_PROP_ALIAS, nullptr},
    {"auto_fill", "代充类型", f::raw, EXP_AUTO_FILL, nullptr},
    {"num_id", "数字ID", f::constant, EXP_NONE, "0"},
    {"local_cid", "本地ID", f::constant, EXP_NONE, "0"},
    {"navigation_type", "宝贝分类", f::constant, EXP_NONE, "2"},
    {"user_name", "用户名称", f::nothing, EXP_NONE, nullptr},
    {"syncStatus", "宝贝状态", f::constant, EXP_NONE, "1"},
    {"is_lighting_consigment", "闪电发货", f::constant, EXP_NONE, "0"},
    {"is_xinpin", "新品", f::constant, EXP_NONE, "0"},
    {"foodparame", "食品专项", f::doubled, EXP_FOODPARAME, nullptr},
    {"features", "尺码库", f::raw, EXP_FEATURES, nullptr},
    {"buyareatype", "采购地", f::constant, EXP_NONE, "0"},
    {"global_stock_type", "库存类型", f::constant, EXP_NONE, "-1"},
    {"global_stock_country", "国家地区", f::nothing, EXP_NONE, nullptr},
    {"sub_stock_type", "库存计数", f::constant, EXP_NONE, "2"},
    {"item_size", "物流体积", f::raw, EXP_ITEM_SIZE, nullptr},
    {"item_weight", "物流重量", f::raw, EXP_ITEM_WEIGHT, nullptr},
    {"sell_promise", "退换货承诺", f::constant, EXP_NONE, "0"},
    {"custom_design_flag", "定制工具", f::nothing, EXP_NONE, nullptr},
    {"wireless_desc", "无线详情", f::wireless, EXP_WIRELESS_DESC2, nullptr},
    {"barcode", "商品条形码", f::nothing, EXP_NONE, nullptr},
    {"sku_barcode", "sku 条形码", f::nothing, EXP_NONE, nullptr},
    {"newprepay", "7天退货", f::constant, EXP_NONE, "1"},
    {"subtitle", "宝贝卖点", f::one_line, EXP_SUBTITLE, nullptr},
    {"cpv_memo", "属性值备注", f::constant_quoted, EXP_NONE, ""},
    {"input_custom_cpv", "自定义属性值", f::custom, EXP_NONE, nullptr},
    {"qualification", "商品资质", f::constant_quoted, EXP_NONE, "%7B%7D"},
    {"add_qualification", "增加商品资质", f::constant, EXP_NONE, "1"},
    {"o2o_bind_service", "关联线下服务", f::nothing, EXP_NONE, nullptr},
    {"tmall_extend", "tmall扩展字段", f::nothing, EXP_NONE, nullptr},
    {"product_combine", "产品组合", f::nothing, EXP_NONE, nullptr},
    {"tmall_item_prop_combine", "tmall属性组合", f::nothing, EXP_NONE, nullptr},
    {"taoschema_extend", "taoschema扩展字段", f::nothing, EXP_NONE, nullptr},
};

namespace {

// Walks the table from its start and returns the first match. `text` needs no terminating NUL,
// since only `length` bytes of it are read, so a caller can pass a slice of a head line. An empty
// text finds nothing because no row has an empty key or caption.
int find_column(const char* text, size_t length, bool by_caption) {
    for (int i = 0; i < PACKAGE_KNOWN_COLUMNS; i++) {
        const char* name = by_caption ? package_columns[i].caption : package_columns[i].key;
        // The lengths are compared first, which keeps memcmp inside both texts and stops a prefix
        // from matching: "num" (3 bytes) does not find "num_id" (6 bytes).
        if (strlen(name) == length && memcmp(name, text, length) == 0) return i;
    }
    return -1;
}

}  // namespace

// Case and spaces count: "price" gives 7, while "Price" or "price " gives -1.
int package_column_by_key(const char* key, size_t length) {
    return find_column(key, length, false);
}

// The table's own captions are tried before the aliases, so an alias cannot take over a caption
// that the table already uses.
int package_column_by_caption(const char* caption, size_t length) {
    const int current = find_column(caption, length, true);
    if (current >= 0) return current;
    // An alias holds a key rather than a position, so it stays right when rows move. "发布时间" is no
    // caption of the table; its alias names list_time, and the result is 19, the same as for
    // "开始时间". An alias whose key is not in the table would give -1.
    for (const package_caption& alias : package_caption_aliases)
        if (strlen(alias.caption) == length && memcmp(alias.caption, caption, length) == 0)
            return find_column(alias.key, strlen(alias.key), false);
    return -1;
}

// The declared size has to equal the number of rows: a missing row would leave a null caption,
// which the strlen in the caption lookup would then read.
const package_caption package_caption_aliases[PACKAGE_CAPTION_ALIASES] = {
    // The oldest generations name list_time by the time the item was put up.
    {"发布时间", "list_time"},
    // Heads that wrote the keys of the seven later columns in their captions' place.
    {"qualification", "qualification"},
    {"add_qualification", "add_qualification"},
    {"o2o_bind_service", "o2o_bind_service"},
    {"tmall_extend", "tmall_extend"},
    {"product_combine", "product_combine"},
    {"tmall_item_prop_combine", "tmall_item_prop_combine"},
    {"taoschema_extend", "taoschema_extend"},
};

std::string package_head_utf8(int columns) {
    // This also keeps the loop below inside the table whatever number is passed; a request for 63
    // columns gives the head of 60.
    if (columns != PACKAGE_KNOWN_COLUMNS) columns = PACKAGE_COLUMNS;
    std::string head = "version 1.00\n";
    // The first pass writes the keys and the second the captions, both in table order, so the nth
    // caption stands under the nth key.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < columns; i++) {
            // The TAB goes before each name but the first, so 60 columns give 59 TABs and no empty
            // column at the end.
            if (i > 0) head += '\t';
            head += pass == 0 ? package_columns[i].key : package_columns[i].caption;
        }
        head += '\n';
    }
    return head;
}
