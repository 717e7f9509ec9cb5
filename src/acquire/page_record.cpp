/*
 * Turns the parts read from pages and answers into one item record and proves it by mapping it
 * back the way the loader does. The first part with an item decides the form. An open-platform
 * answer is printed as it stands, while other forms are gathered into a page_item, checked by
 * check_page_item and then written as JSON. Both ways end in check_as_loaded, which sets the item
 * id. Results are 1 for a record, 0 for a refusal and -1 when the JSON could not be produced.
 */
#include "acquire/page_record.h"

#include "acquire/page_record_check.h"
#include "util/gbk.h"

namespace {

// The record as the loader maps it: a refusal of the mapping refuses it here. `note` receives
// what the mapping filled.
int check_as_loaded(page_record* out, item_record_note* note) {
    // The finished JSON text is decoded again instead of checking the values it came from, so an
    // error in writing it shows here too. By now out->json is set and stays so after a refusal:
    // callers must go by the return value.
    json_document document = decode_item_reply(out->json.data(), out->json.size());
    item_reply_class reply = classify_item_reply(document.get());
    if (reply.kind != item_reply_kind::item) {
        out->refusal = "记录不是 item_get_response";
        return 0;
    }
    item_record record;
    if (!map_item_record(reply.item, &record, note)) {
        // The mapping words its refusals in GBK, while page_record holds UTF-8.
        out->refusal = utf8_from_gbk(note->refusal.c_str());
        return 0;
    }
    // The loader refuses a price (or weight) that is no plain number: so does the converter.
    const bad_number bad = find_bad_number(record);
    if (bad.column) {
        out->refusal = std::string(bad.column) + " 不是数字: " + utf8_from_gbk(bad.value->c_str());
        return 0;
    }
    out->item_id = record.num_id;
    return 1;
}

// An open-platform answer is its own record; what it lacks gets the mapping's neutral values.
int open_platform_record(const page_part& part, page_record* out) {
    char* printed = cJSON_PrintUnformatted(part.record);
    if (!printed) return -1;
    // The assignment copies the text, so the buffer that cJSON allocated can be freed at once.
    out->json = printed;
    cJSON_free(printed);
    out->findings.push_back(
        {finding_kind::read, std::string("形式: ") + page_form_name(part.form)});
    item_record_note note;
    if (!check_as_loaded(out, &note)) return 0;
    // Each member the mapping had to fill is listed with its neutral value, so the user sees what
    // the answer itself did not say.
    for (const std::string& member : note.filled)
        out->findings.push_back(
            {finding_kind::filled, member + "=" + item_record_neutral_value(member)});
    return 1;
}

// The order of the parts is their priority: the first that passes `has` wins, and null means that
// none does.
const page_part* first_with(const std::vector<const page_part*>& parts,
                            bool (*has)(const page_part&)) {
    for (const page_part* part : parts)
        if (has(*part)) return part;
    return nullptr;
}

bool has_item(const page_part& part) {
    return page_part_has_item(part);
}
bool has_live(const page_part& part) {
    return part.live_layer != nullptr;
}
bool has_html(const page_part& part) {
    return !part.html.properties.empty() || !part.html.thumbnails.empty();
}
bool has_desc(const page_part& part) {
    return part.has_desc;
}
bool has_wireless(const page_part& part) {
    return part.has_wireless_desc;
}

// These forms are read by mobile_page_item, pc_data_answer among them despite its name; other
// forms that reach gather_item go to pc_page_item.
bool is_mobile(page_form form) {
    return form == page_form::mobile_page || form == page_form::mobile_answer ||
           form == page_form::pc_data_answer;
}

void gather_item(const std::vector<const page_part*>& parts, const page_part& main,
                 page_item* item) {
    add_finding(item, finding_kind::read,
                std::string("形式: ") + page_form_name(main.form) +
                    ", 编码: " + page_charset_name(main.charset));
    if (is_mobile(main.form)) {
        // The live layer may come from another part than the item, such as a separately captured
        // answer.
        const page_part* live = first_with(parts, has_live);
        mobile_page_item(main, live ? live->live_layer : nullptr, item);
    } else {
        // The main page's own lists come first, so that another page's lists are used only when it
        // has neither properties nor thumbnails.
        const page_part* html = has_html(main) ? &main : first_with(parts, has_html);
        pc_page_item(main, html ? html->html : main.html, item);
    }
    // These run after the item is read, so a description found in some part replaces one the item
    // reader may have set.
    if (const page_part* desc = first_with(parts, has_desc)) {
        item->has_desc = true;
        item->desc = desc->desc;
    }
    if (const page_part* wireless = first_with(parts, has_wireless)) {
        item->has_wireless_desc = true;
        item->wireless_desc = wireless->wireless_desc;
    }
    for (const page_part* part : parts)
        for (const std::string& note : part->notes) add_finding(item, finding_kind::note, note);
}

}  // namespace

int build_page_record(const std::vector<const page_part*>& parts, page_record* out) {
    *out = page_record();
    const page_part* main = first_with(parts, has_item);
    if (!main) {
        out->refusal = "没有宝贝数据";
        // Every part's own refusal is appended, so the message tells why each text gave no item.
        for (const page_part* part : parts)
            if (!part->refusal.empty()) out->refusal += "; " + part->refusal;
        return 0;
    }
    out->form = main->form;
    if (main->form == page_form::open_platform) return open_platform_record(*main, out);
    page_item item;
    gather_item(parts, *main, &item);
    page_record_values values;
    if (!check_page_item(&item, &values, &out->refusal)) return 0;
    out->json = page_record_json(values);
    if (out->json.empty()) return -1;
    // The findings are moved only after check_page_item, which adds its own to item.findings.
    out->findings = std::move(item.findings);
    item_record_note note;
    return check_as_loaded(out, &note);
}

int page_record_from_texts(const std::vector<std::string_view>& texts, page_record* out) {
    // The vector gets its full size first and never grows, so the pointers put into `views` stay
    // valid until the record is built.
    std::vector<page_part> parts(texts.size());
    std::vector<const page_part*> views;
    for (size_t i = 0; i < texts.size(); i++) {
        // A text that carries nothing keeps its refusal, named if no other carries the item.
        (void)read_page_part(texts[i], &parts[i]);
        views.push_back(&parts[i]);
    }
    return build_page_record(views, out);
}

std::string page_findings_line(const std::vector<page_finding>& findings) {
    static const std::pair<finding_kind, const char*> kinds[] = {{finding_kind::read, "读到"},
                                                                 {finding_kind::filled, "填入"},
                                                                 {finding_kind::lacked, "缺少"},
                                                                 {finding_kind::note, "说明"}};
    std::string line;
    // The outer loop runs over the kinds, so findings are grouped in this fixed order whatever
    // order they were added in: read "a", note "c", read "b" gives "读到: a, b; 说明: c".
    for (const auto& [kind, label] : kinds) {
        std::string list;
        for (const page_finding& f : findings)
            if (f.kind == kind) list += (list.empty() ? "" : ", ") + f.text;
        if (list.empty()) continue;
        line += (line.empty() ? "" : "; ") + std::string(label) + ": " + list;
    }
    return line;
}
