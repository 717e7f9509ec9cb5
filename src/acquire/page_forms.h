// Finding the item data in one saved page or captured answer: which form it has, and the
// literals, HTML lists and description it carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "acquire/item_record.h"
#include "acquire/page_html.h"
#include "acquire/page_text.h"

// The forms a text may have.
enum class page_form {
    none,
    mobile_page,     // var _DATA_Detail = {item, skuBase, mock, ...}; and var _DATA_Mdskip = {...};
    mobile_answer,   // the answer of mtop.taobao.detail.getdetail: data with mockData, apiStack
    pc_data_answer,  // the answer of mtop.taobao.pcdetail.data.get: data with item, skuCore
    phone_page_old,  // var _DATA_Detail = {itemDO, valItemInfo, ...};
    tmall_pc_page,   // TShop.Setup({itemDO, valItemInfo, api, ...}) and the HTML lists
    taobao_pc_page,  // g_config = {idata: {item}}; Hub.config.set('sku', {valItemInfo}) and the
                     // lists
    description,     // the answer of mtop.taobao.detail.getdesc, or var desc='...';
    open_platform,   // the answer of taobao.item.get: item_get_response
};

// A name of the form for the findings ("手机页面 (_DATA_Detail)" and the like).
const char* page_form_name(page_form form);

// What one text carries. The trees are owned here; the pointers point into them.
struct page_part {
    page_form form = page_form::none;
    page_charset charset = page_charset::utf8;
    std::vector<json_document> trees;
    const cJSON* model = nullptr;         // the item's model: mobile model, PC setup or g_config
    const cJSON* static_layer = nullptr;  // prices and placeholder stock (mock, mockData)
    const cJSON* live_layer = nullptr;    // the live prices and stock (_DATA_Mdskip, apiStack)
    const cJSON* hub_sku = nullptr;       // the argument of Hub.config.set('sku', ...)
    const cJSON* record = nullptr;        // the whole answer of the open platform
    page_html_facts html;
    bool has_desc = false;  // a description answer or script: desc (HTML) and perhaps wireless
    std::string desc;
    bool has_wireless_desc = false;
    std::string wireless_desc;  // "<wapDesc>...</wapDesc>" from the pages of the phone description
    std::vector<std::string> notes;  // UTF-8: what was found wanting on the way (a cut literal)
    std::string refusal;             // UTF-8: why the text carries nothing usable
};

// Reads one text (at most PAGE_TEXT_MAX_BYTES; its charset decided by its bytes and meta).
// Returns 1 when it carries item data or a description, 0 when it carries nothing usable
// (`refusal` says why: too large, an error answer, no data, a literal cut short).
[[nodiscard]] int read_page_part(std::string_view bytes, page_part* out);

// Whether a part carries an item (and not only a description).
bool page_part_has_item(const page_part& part);
