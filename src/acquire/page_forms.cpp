#include "acquire/page_forms.h"

#include "acquire/page_json.h"
#include "acquire/page_limits.h"
#include "acquire/page_literal.h"

namespace {

const char* const NO_DATA = "页面中没有宝贝数据";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.';
}

size_t skip_blanks(std::string_view text, size_t at) {
    while (at < text.size() && is_blank(text[at])) at++;
    return at;
}

// Keeps the tree of a reading and gives its value.
const cJSON* keep(page_part* part, literal_reading* reading) {
    part->trees.push_back(std::move(reading->value));
    return part->trees.back().get();
}

void note_failure(page_part* part, const char* name, const literal_reading& reading) {
    part->notes.push_back(std::string(name) + ": 第 " + std::to_string(reading.error_at) +
                          " 字节处" + reading.error);
}

// Reads the literal at `at`; an object (or, with `text_wanted`, a text) is kept and given.
const cJSON* literal_at(page_part* part, std::string_view text, size_t at, const char* name,
                        bool text_wanted) {
    literal_reading reading;
    if (read_page_literal(text, at, literal_dialect::script, &reading) != 1) {
        note_failure(part, name, reading);
        return nullptr;
    }
    const cJSON* value = reading.value.get();
    if (text_wanted ? !cJSON_IsString(value) : !cJSON_IsObject(value)) return nullptr;
    return keep(part, &reading);
}

// The place after `marker` and the punctuation that must follow it ('=' that is no '==', or
// '('), from the marker's `tries`-th place on; npos when there is none.
size_t after_marker(std::string_view text, std::string_view marker, char punctuation,
                    size_t* from) {
    for (size_t at; (at = text.find(marker, *from)) != std::string_view::npos;) {
        *from = at + marker.size();
        const size_t p = skip_blanks(text, *from);
        if (p >= text.size() || text[p] != punctuation) continue;
        if (punctuation == '=' && p + 1 < text.size() && text[p + 1] == '=') continue;
        return p + 1;
    }
    return std::string_view::npos;
}

// The first object that reads after one of the first PAGE_MARKER_TRIES places of `marker`
// (then `punctuation`); a failure on the way is noted.
const cJSON* object_after(page_part* part, std::string_view text, std::string_view marker,
                          char punctuation, bool text_wanted = false) {
    size_t from = 0;
    for (int tries = 0; tries < PAGE_MARKER_TRIES; tries++) {
        const size_t at = after_marker(text, marker, punctuation, &from);
        if (at == std::string_view::npos) return nullptr;
        const std::string name(marker);
        if (const cJSON* value = literal_at(part, text, at, name.c_str(), text_wanted))
            return value;
    }
    return nullptr;
}

// The argument after Hub.config.set('sku', ...; the calls for other names are passed over.
const cJSON* hub_sku_argument(page_part* part, std::string_view text) {
    size_t from = 0;
    for (int tries = 0; tries < PAGE_MARKER_TRIES;) {
        const size_t at = after_marker(text, "Hub.config.set", '(', &from);
        if (at == std::string_view::npos) return nullptr;
        literal_reading name;
        if (read_page_literal(text, at, literal_dialect::script, &name) != 1 ||
            !cJSON_IsString(name.value.get()))
            continue;
        if (std::string_view(name.value->valuestring) != "sku") continue;
        tries++;
        const size_t comma = skip_blanks(text, name.end);
        if (comma >= text.size() || text[comma] != ',') continue;
        if (const cJSON* value = literal_at(part, text, comma + 1, "Hub.config.set('sku')", false))
            return value;
    }
    return nullptr;
}

// A member that holds JSON as a text (mockData, apiStack[0].value), or the object itself.
const cJSON* embedded_object(page_part* part, const cJSON* member, const char* name) {
    if (cJSON_IsObject(member)) return member;
    if (!cJSON_IsString(member)) return nullptr;
    literal_reading reading;
    if (read_page_literal(member->valuestring, 0, literal_dialect::object, &reading) != 1) {
        note_failure(part, name, reading);
        return nullptr;
    }
    if (!cJSON_IsObject(reading.value.get())) return nullptr;
    return keep(part, &reading);
}

// The two layers of the mobile model: the static one (mock in pages, mockData in answers)
// and the live one (apiStack[0].value in answers).
void mobile_layers(page_part* part, const cJSON* model) {
    part->static_layer = embedded_object(part, page_member(model, "mock"), "mock");
    if (!part->static_layer)
        part->static_layer = embedded_object(part, page_member(model, "mockData"), "mockData");
    const cJSON* stack = page_member(model, "apiStack");
    if (!part->live_layer && cJSON_IsArray(stack))
        part->live_layer = embedded_object(part, page_member(cJSON_GetArrayItem(stack, 0), "value"),
                                           "apiStack[0].value");
}

// The description of a getdesc answer: pcDescContent, and the pages of the phone description
// as one <wapDesc>.
bool read_description(page_part* part, const cJSON* data) {
    const cJSON* pc = page_member(data, "pcDescContent");
    const cJSON* pages = page_path(data, {"wdescContent", "pages"});
    if (!cJSON_IsString(pc) && !cJSON_IsArray(pages)) return false;
    part->form = page_form::description;
    if (cJSON_IsString(pc)) {
        part->has_desc = true;
        part->desc = pc->valuestring;
    }
    if (cJSON_IsArray(pages)) {
        part->has_wireless_desc = true;
        part->wireless_desc = "<wapDesc>";
        const cJSON* page;
        cJSON_ArrayForEach(page, pages) {
            if (cJSON_IsString(page)) part->wireless_desc += page->valuestring;
        }
        part->wireless_desc += "</wapDesc>";
    }
    return true;
}

// The data of an answer: a description, or an item model in one of its forms.
int read_answer_data(page_part* part, const cJSON* data) {
    if (read_description(part, data)) return 1;
    if (page_member(data, "itemDO")) {
        part->form = page_form::phone_page_old;
        part->model = data;
        return 1;
    }
    if (!page_member(data, "item")) {
        part->refusal = "答复中没有宝贝数据";
        return 0;
    }
    part->model = data;
    mobile_layers(part, data);
    const bool layered = page_member(data, "mockData") || page_member(data, "apiStack");
    part->form = layered ? page_form::mobile_answer : page_form::pc_data_answer;
    return 1;
}

// An answer of the marketplace's data calls ({"api", "v", "ret", "data"}), of the open
// platform, or a bare model.
int read_answer(page_part* part, const cJSON* root) {
    if (page_member(root, "item_get_response") || page_member(root, "error_response")) {
        const cJSON* message = page_path(root, {"error_response", "sub_msg"});
        if (page_member(root, "error_response") && !page_member(root, "item_get_response")) {
            part->refusal = "答复是错误: " + page_scalar(message);
            return 0;
        }
        part->form = page_form::open_platform;
        part->record = root;
        return 1;
    }
    const cJSON* ret = page_member(root, "ret");
    const cJSON* data = page_member(root, "data");
    if (cJSON_IsArray(ret) && data) {
        const std::string first = page_scalar(cJSON_GetArrayItem(ret, 0));
        if (first.compare(0, 7, "SUCCESS") != 0) {
            part->refusal = "答复未成功: " + first;
            return 0;
        }
        return read_answer_data(part, data);
    }
    if (page_member(root, "item") && (page_member(root, "skuBase") || page_member(root, "skuCore")))
        return read_answer_data(part, root);
    part->refusal = "不认识的答复";
    return 0;
}

// The place of the answer's object: the text's first byte, or inside a JSONP call
// `name({...})`; npos when the text is no answer.
size_t answer_start(std::string_view text) {
    const size_t first = skip_blanks(text, 0);
    if (first < text.size() && text[first] == '{') return first;
    size_t p = first;
    while (p < text.size() && is_identifier_char(text[p])) p++;
    if (p == first) return std::string_view::npos;
    p = skip_blanks(text, p);
    if (p >= text.size() || text[p] != '(') return std::string_view::npos;
    p = skip_blanks(text, p + 1);
    return p < text.size() && text[p] == '{' ? p : std::string_view::npos;
}

int read_answer_text(page_part* part, std::string_view text, size_t at) {
    literal_reading reading;
    if (read_page_literal(text, at, literal_dialect::object, &reading) != 1) {
        part->refusal = std::string("答复") + ": 第 " + std::to_string(reading.error_at) +
                        " 字节处" + reading.error;
        return 0;
    }
    if (!cJSON_IsObject(reading.value.get())) {
        part->refusal = "不认识的答复";
        return 0;
    }
    return read_answer(part, keep(part, &reading));
}

// The models of a page, in the order of the forms' likelihood; the first found is the item's.
void read_page_models(page_part* part, std::string_view text) {
    if (const cJSON* detail = object_after(part, text, "_DATA_Detail", '=')) {
        part->model = detail;
        if (page_member(detail, "itemDO")) {
            part->form = page_form::phone_page_old;
        } else {
            part->form = page_form::mobile_page;
            part->live_layer = object_after(part, text, "_DATA_Mdskip", '=');
            mobile_layers(part, detail);
        }
    } else if (const cJSON* setup = object_after(part, text, "TShop.Setup", '(')) {
        part->form = page_form::tmall_pc_page;
        part->model = setup;
    } else if (const cJSON* config = object_after(part, text, "g_config", '=')) {
        part->form = page_form::taobao_pc_page;
        part->model = config;
        part->hub_sku = hub_sku_argument(part, text);
    }
    if (const cJSON* desc = object_after(part, text, "var desc", '=', true)) {
        part->has_desc = true;
        part->desc = desc->valuestring;
        if (!part->model) part->form = page_form::description;
    }
}

}  // namespace

const char* page_form_name(page_form form) {
    switch (form) {
        case page_form::none:
            return "无";
        case page_form::mobile_page:
            return "手机页面 (_DATA_Detail)";
        case page_form::mobile_answer:
            return "数据答复 (mtop.taobao.detail.getdetail)";
        case page_form::pc_data_answer:
            return "数据答复 (mtop.taobao.pcdetail.data.get)";
        case page_form::phone_page_old:
            return "旧手机页面 (itemDO)";
        case page_form::tmall_pc_page:
            return "天猫电脑页面 (TShop.Setup)";
        case page_form::taobao_pc_page:
            return "淘宝电脑页面 (g_config)";
        case page_form::description:
            return "描述";
        case page_form::open_platform:
            return "开放平台答复 (item_get_response)";
    }
    return "";
}

int read_page_part(std::string_view bytes, page_part* out) {
    *out = page_part();
    if (bytes.size() > PAGE_TEXT_MAX_BYTES) {
        out->refusal = "超过 " + std::to_string(PAGE_TEXT_MAX_BYTES / (1024 * 1024)) + " MiB";
        return 0;
    }
    out->charset = decide_page_charset(bytes);
    const std::string text = page_text_utf8(bytes, out->charset);
    // A call with an object that is no answer (a saved script `TShop.Setup({...});`) is read
    // as a page; why it is no answer is said when it is no page either.
    const size_t answer = answer_start(text);
    std::string as_answer;
    if (answer != std::string_view::npos) {
        if (read_answer_text(out, text, answer) == 1) return 1;
        if (text[skip_blanks(text, 0)] == '{') return 0;
        const page_charset charset = out->charset;
        as_answer = out->refusal;
        *out = page_part();
        out->charset = charset;
    }
    read_page_models(out, text);
    if (out->form == page_form::none) {
        out->refusal = NO_DATA;
        for (const std::string& note : out->notes) out->refusal += "; " + note;
        if (!as_answer.empty()) out->refusal += "; " + as_answer;
        return 0;
    }
    if (out->form != page_form::description) out->html = read_page_html(text);
    return 1;
}

bool page_part_has_item(const page_part& part) {
    return part.form != page_form::none && part.form != page_form::description;
}
