/*
 * Checks a gathered page_item and turns it into the values the record is written from. One
 * record_checker runs the steps in a fixed order: item, price, properties and SKUs can refuse the
 * item, while pictures, place, aliases and texts only record what is lacking or dropped. Later
 * steps build on earlier ones, since SKUs borrow the item price and are compared with the pairs of
 * the properties, and aliases are collected while the properties are checked. Findings go back
 * into the page_item itself, and the first refusal ends the run.
 */
#include "acquire/page_record_check.h"

#include <unordered_set>

#include "acquire/page_limits.h"
#include "acquire/page_place.h"
#include "model/decimal.h"
#include "model/item_values.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Both reasons end in a colon so that the offending value can be appended; for a SKU its name is
// put in front.
const char* const PRICE_REASON = "价格不在 0.01 到 100000000.00 之间，或不是最多两位小数的数字: ";
const char* const QUANTITY_REASON = "库存不在 0 到 999999 之间，或不是整数: ";

bool is_id(std::string_view text) {
    return all_digits(text) && text.size() <= PAGE_ID_DIGITS_MAX;
}

// A value id: an id, or a seller's own value's negative one.
bool is_value_id(std::string_view text) {
    // One leading minus is taken off, so "-1001" is checked as "1001", while "--1" still fails on
    // its second minus.
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return is_id(text);
}

// "//host/x" with https:, http and https addresses as they are; "" for anything else.
std::string picture_address(const std::string& address) {
    if (address.compare(0, 2, "//") == 0) return "https:" + address;
    if (address.compare(0, 7, "http://") == 0 || address.compare(0, 8, "https://") == 0)
        return address;
    return std::string();
}

// A name as the record's texts can hold it: ':' and ';' separate their fields, so they become
// their full-width forms.
std::string field_text(const std::string& name, bool* changed) {
    // Going byte by byte is sound in UTF-8, because the bytes of ':' and ';' never occur inside a
    // longer character. `changed` is only ever set, never cleared, so one flag can gather the
    // result over many names.
    std::string out;
    for (char c : name) {
        if (c == ':' || c == ';') {
            out += c == ':' ? "：" : "；";
            *changed = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void append_joined(std::string* list, const std::string& entry) {
    if (!list->empty()) list->push_back(';');
    list->append(entry);
}

// The checks of one item's values, in the order of the record; the first that fails refuses it.
class record_checker {
  public:
    record_checker(page_item* item, std::string* refusal) : item_(item), refusal_(refusal) {}

    // The order matters: check_skus needs v->price and pairs_, and check_aliases needs the lists
    // that check_properties fills. After false, `v` may be partly filled and must not be used.
    bool run(page_record_values* v) {
        if (!check_item(v) || !check_price(v) || !check_properties(v) || !check_skus(v))
            return false;
        check_pictures(v);
        check_place(v);
        check_aliases(v);
        fill_texts(v);
        return true;
    }

  private:
    page_item* item_;
    std::string* refusal_;
    std::unordered_set<std::string> pairs_;  // "pid:vid" of the sale properties
    // Points into item_->properties, which must not change while the checker runs; add() touches
    // only the findings. Entry i belongs to entry i of alias_pairs_, so both are always pushed
    // together.
    std::vector<const page_sale_value*> alias_values_;
    std::vector<std::string> alias_pairs_;

    // Returns false so that a check can store its reason and stop in one statement.
    bool refuse(std::string why) {
        *refusal_ = std::move(why);
        return false;
    }
    void add(finding_kind kind, std::string text) { add_finding(item_, kind, std::move(text)); }

    bool check_item(page_record_values* v) {
        if (item_->id.empty()) return refuse("页面数据中没有宝贝 ID (itemId)");
        if (!is_id(item_->id)) return refuse("宝贝 ID 不是数字: " + item_->id);
        if (item_->title.empty()) return refuse("页面数据中没有标题");
        if (item_->cid.empty()) return refuse("页面数据中没有类目 ID (categoryId)");
        if (!is_id(item_->cid)) return refuse("类目 ID 不是数字: " + item_->cid);
        v->id = item_->id;
        v->title = item_->title;
        v->cid = item_->cid;
        add(finding_kind::read, "num_iid, title, cid");
        return true;
    }

    // The listed price; of a range ("128.00-258.00") its lowest; without one, the lowest SKU's.
    bool check_price(page_record_values* v) {
        std::string price = item_->price;
        const size_t dash = price.find('-');
        // A dash at the very start is no range but a sign, so "-5" is left whole for price_cents
        // to judge. In "128.00-258.00" the dash is at 6 and the first six characters remain.
        if (dash != std::string::npos && dash > 0) {
            add(finding_kind::note, "价格是区间 " + price + "，取最低价");
            price = price.substr(0, dash);
        }
        if (price.empty()) {
            int64_t lowest = -1;
            for (const page_sku& sku : item_->skus) {
                const int64_t cents = price_cents(sku.price);
                // SKU prices that are zero or unreadable are passed over here, and -1 marks that
                // none was found yet. From 5900, 0 and 4990 cents the result is 4990.
                if (cents > 0 && (lowest < 0 || cents < lowest)) lowest = cents;
            }
            if (lowest < 0) return refuse("页面数据中没有标价");
            price = format_cents(lowest);
            add(finding_kind::note, "宝贝价格取最低的 SKU 价格 " + price);
        }
        const int64_t cents = price_cents(price);
        if (cents < 0) return refuse(PRICE_REASON + price);
        // The price is written anew from its cents, so the record holds one uniform notation
        // instead of the page's.
        v->price = format_cents(cents);
        add(finding_kind::read, "price " + v->price);
        return true;
    }

    bool check_properties(page_record_values* v) {
        bool renamed = false;
        size_t count = 0;
        for (const page_sale_property& property : item_->properties) {
            if (!is_id(property.pid)) return refuse("销售属性的 ID 不是数字: " + property.pid);
            const std::string name = field_text(property.name, &renamed);
            for (const page_sale_value& value : property.values) {
                if (!is_value_id(value.vid))
                    return refuse("销售属性值的 ID 不是数字: " + property.pid + ":" + value.vid);
                const std::string pair = property.pid + ":" + value.vid;
                // A repeated pair is skipped whole, so the first listing's name, picture and alias
                // stand, and the pair appears once in props, props_name and the count.
                if (!pairs_.insert(pair).second) continue;
                append_joined(&v->props, pair);
                // An entry reads pid:vid:property:value, such as "20509:28314:尺码:S". This is why
                // both names pass through field_text: a ':' within one would shift the fields.
                append_joined(&v->props_name,
                              pair + ":" + name + ":" + field_text(value.name, &renamed));
                const std::string image = picture_address(value.image);
                if (!image.empty()) v->prop_imgs.emplace_back(pair, image);
                if (!value.alias.empty()) {
                    alias_values_.push_back(&value);
                    alias_pairs_.push_back(pair);
                }
                count++;
            }
        }
        if (renamed) add(finding_kind::note, "名称中的 ':' ';' 改为全角");
        if (count > 0)
            add(finding_kind::read, "props " + std::to_string(count) + " (销售属性), prop_imgs " +
                                        std::to_string(v->prop_imgs.size()));
        return true;
    }

    // A malformed pair refuses the item, but a well-formed one that is absent from the sale
    // properties is only counted. The count is of pairs over all SKUs, so one unlisted pair in
    // three SKUs adds three. An empty property text is refused too, as the loop looks at its
    // single empty piece.
    bool check_sku_pairs(const page_sku& sku, size_t* unlisted) {
        for (size_t s = 0, e; s <= sku.properties.size(); s = e + 1) {
            e = sku.properties.find(';', s);
            if (e == std::string::npos) e = sku.properties.size();
            const std::string pair = sku.properties.substr(s, e - s);
            const size_t colon = pair.find(':');
            if (colon == std::string::npos || !is_id(pair.substr(0, colon)) ||
                !is_value_id(pair.substr(colon + 1)))
                return refuse("SKU 的属性不是 pid:vid: " + sku.properties);
            *unlisted += pairs_.count(pair) == 0;
        }
        return true;
    }

    bool check_skus(page_record_values* v) {
        // Wider than a single quantity needs, so that the sum can pass QUANTITY_MAX and be refused
        // below instead of overflowing.
        long long sum = 0;
        size_t priced_by_item = 0, unlisted = 0;
        for (const page_sku& sku : item_->skus) {
            // Names the SKU in refusals: by its id, or by its combination when it has none.
            const std::string name = "SKU " + (sku.sku_id.empty() ? sku.properties : sku.sku_id);
            if (!sku.sku_id.empty() && !is_id(sku.sku_id))
                return refuse("SKU ID 不是数字: " + sku.sku_id);
            if (!check_sku_pairs(sku, &unlisted)) return false;
            // A SKU without a price takes the item's, already normalized by check_price; one with
            // an unreadable price is refused instead.
            std::string price = v->price;
            if (sku.price.empty()) {
                priced_by_item++;
            } else {
                const int64_t cents = price_cents(sku.price);
                if (cents < 0) return refuse(name + " 的" + PRICE_REASON + sku.price);
                price = format_cents(cents);
            }
            // Missing stock is not taken as 0, since that would record the SKU as sold out without
            // the page saying so.
            if (sku.quantity.empty()) return refuse(name + " 没有库存");
            const int64_t quantity = quantity_value(sku.quantity);
            if (quantity < 0) return refuse(name + " 的" + QUANTITY_REASON + sku.quantity);
            sum += quantity;
            v->skus.push_back({sku.sku_id, price, quantity, sku.properties});
        }
        if (priced_by_item > 0)
            add(finding_kind::note,
                std::to_string(priced_by_item) + " 个 SKU 没有价格，取宝贝价格");
        if (unlisted > 0)
            add(finding_kind::note, std::to_string(unlisted) + " 个 SKU 属性不在销售属性列表中");
        // Only an item without SKUs uses the page's own quantity; otherwise that value is not even
        // checked.
        if (v->skus.empty()) {
            if (item_->quantity.empty()) return refuse("页面数据中没有库存");
            sum = quantity_value(item_->quantity);
            if (sum < 0) return refuse(QUANTITY_REASON + item_->quantity);
        } else {
            add(finding_kind::read, "skus " + std::to_string(v->skus.size()));
        }
        // The item's quantity is the sum of its SKUs' (the page's own is not always that sum).
        if (sum > QUANTITY_MAX)
            return refuse("库存合计 " + std::to_string(sum) + " 超过 " +
                          std::to_string(QUANTITY_MAX));
        v->num = sum;
        add(finding_kind::read, "num " + std::to_string(sum));
        return true;
    }

    // Pictures never refuse the item: unusable addresses are left out and counted, the others keep
    // their order, and having none is reported as lacking.
    void check_pictures(page_record_values* v) {
        size_t dropped = 0;
        for (const std::string& address : item_->images) {
            const std::string picture = picture_address(address);
            if (picture.empty())
                dropped++;
            else
                v->images.push_back(picture);
        }
        if (dropped > 0)
            add(finding_kind::note, std::to_string(dropped) + " 个主图地址不是 http(s)，未采用");
        if (v->images.empty())
            add(finding_kind::lacked, "主图");
        else
            add(finding_kind::read, "item_imgs " + std::to_string(v->images.size()));
    }

    void check_place(page_record_values* v) {
        const page_place place = split_page_place(item_->place);
        v->state = place.state;
        v->city = place.city;
        if (!place.state.empty()) {
            add(finding_kind::read, "location " + place.state + "/" + place.city);
            return;
        }
        // A place that is given but not recognized is quoted in a note, to tell it from a page
        // that names no place. Either way state and city stay empty.
        if (!item_->place.empty()) add(finding_kind::note, "发货地不认识: " + item_->place);
        add(finding_kind::lacked, "发货地");
        add(finding_kind::filled, "location=\"\"");
    }

    // The seller's value names, within the package's 511 GBK bytes: past the limit, the
    // aliases that equal the value's name go first (from the last), then the others.
    void check_aliases(page_record_values* v) {
        bool renamed = false;
        std::vector<std::string> entries;
        std::vector<size_t> sizes;
        size_t total = 0;
        for (size_t i = 0; i < alias_values_.size(); i++) {
            entries.push_back(alias_pairs_[i] + ":" +
                              field_text(alias_values_[i]->alias, &renamed));
            // The size is measured in GBK, the encoding of the limit, though the entry stays
            // UTF-8: "红色" counts 4 bytes here, not 6.
            sizes.push_back(gbk_from_utf8(entries.back().c_str()).size());
            // Each entry after the first also counts the ';' that will join it: sizes 10 and 12
            // make 23.
            total += sizes.back() + (i ? 1 : 0);
        }
        std::vector<bool> kept(entries.size(), true);
        size_t same_dropped = 0;
        std::string others;
        // The first pass drops only aliases equal to their names, which lose no information; the
        // second drops the others, and only if the total is still too long.
        for (int pass = 0; pass < 2; pass++) {
            // Counts down from the last entry and stops as soon as the total fits. The test before
            // the decrement lets the unsigned index reach 0 without wrapping.
            for (size_t i = entries.size(); i-- > 0 && total > PAGE_PROP_ALIAS_MAX_BYTES;) {
                const bool same = alias_values_[i]->alias == alias_values_[i]->name;
                if (!kept[i] || same != (pass == 0)) continue;
                kept[i] = false;
                // A dropped entry takes one ';' with it unless it is the last one left: from 23,
                // dropping 12 leaves 10, and dropping the remaining 10 leaves 0.
                total -= sizes[i] + (total > sizes[i] ? 1 : 0);
                if (same)
                    same_dropped++;
                else
                    append_joined(&others, entries[i]);
            }
        }
        // The kept entries are joined in their original order, although they were dropped from the
        // end.
        for (size_t i = 0; i < entries.size(); i++)
            if (kept[i]) append_joined(&v->property_alias, entries[i]);
        if (same_dropped > 0)
            add(finding_kind::note,
                "别名超过 511 字节，删去与名称相同的别名 " + std::to_string(same_dropped) + " 个");
        if (!others.empty()) add(finding_kind::note, "别名超过 511 字节，删去: " + others);
        if (renamed) add(finding_kind::note, "别名中的 ':' ';' 改为全角");
        if (!v->property_alias.empty()) add(finding_kind::read, "property_alias");
    }

    void fill_texts(page_record_values* v) {
        v->subtitle = item_->subtitle;
        if (!v->subtitle.empty()) add(finding_kind::read, "sell_point");
        v->desc = item_->desc;
        // The flag, not the text, decides: a description that was read but is empty counts as
        // read, not as lacking.
        if (item_->has_desc) {
            add(finding_kind::read, "desc");
        } else {
            add(finding_kind::lacked, "描述 (desc)");
            add(finding_kind::filled, "desc=\"\"");
        }
        v->wireless_desc = item_->wireless_desc;
        if (item_->has_wireless_desc)
            add(finding_kind::read, "wireless_desc");
        else
            add(finding_kind::lacked, "手机描述 (wireless_desc)");
        // Attributes have only text and no ids, so they are shown to the user in a note and stay
        // out of props.
        if (!item_->attributes.empty()) {
            std::string list;
            for (const std::string& a : item_->attributes) list += (list.empty() ? "" : "; ") + a;
            add(finding_kind::note, "其他属性 (没有 ID，不写入 props): " + list);
        }
        // These findings are added for each item that passes, since no page gives these values;
        // nothing is set in `v` for them here.
        for (const char* neutral : {"valid_thru=7", "has_invoice=false", "has_warranty=false",
                                    "input_pids=\"\"", "input_str=\"\""})
            add(finding_kind::filled, neutral);
    }
};

}  // namespace

// The checker keeps both pointers only during this call. `refusal` is written only when the result
// is 0, while `item` receives findings in either case.
int check_page_item(page_item* item, page_record_values* out, std::string* refusal) {
    record_checker checker(item, refusal);
    return checker.run(out) ? 1 : 0;
}
