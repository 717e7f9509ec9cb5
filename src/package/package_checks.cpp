#include "package/package_checks.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/item_values.h"
#include "model/line_check.h"
#include "model/sku_text.h"
#include "package/export_head.h"
#include "package/package_files.h"
#include "package/package_notes.h"
#include "picture/normalise_image.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

using problem_list = std::vector<package_problem>;

// The copy supplies the terminating NUL that c_str needs, since a string_view into a line may have
// none.
std::string utf8(std::string_view gbk) {
    return utf8_from_gbk(std::string(gbk).c_str());
}

void add(problem_list* problems, const package_item& item, const char* key, std::string reason) {
    problems->push_back({item.line, key, std::move(reason)});
}

size_t gbk_chars(std::string_view text) {
    return gbk_char_count(text.data(), text.size());
}

void check_title(const package_item& item, problem_list* problems) {
    const std::string_view title = item.get("title");
    if (title.empty()) add(problems, item, "title", "宝贝名称是空的");
    if (title.size() > CHECK_TITLE_MAX_BYTES)
        add(problems, item, "title",
            "宝贝名称有 " + std::to_string(title.size()) + " 字节，超过 " +
                std::to_string(CHECK_TITLE_MAX_BYTES) + " 字节（30 个汉字）");
}

void check_description(const package_item& item, problem_list* problems) {
    const size_t chars = gbk_chars(item.get("description"));
    // An empty description counts 0 characters and is reported as too short.
    if (chars < CHECK_DESCRIPTION_MIN_CHARS || chars > CHECK_DESCRIPTION_MAX_CHARS)
        add(problems, item, "description",
            "宝贝描述有 " + std::to_string(chars) + " 个字符，应在 " +
                std::to_string(CHECK_DESCRIPTION_MIN_CHARS) + " 到 " +
                std::to_string(CHECK_DESCRIPTION_MAX_CHARS) + " 之间");
}

// `key` both selects the column and names it in the report. The size is in GBK bytes as stored,
// not in characters.
void check_bytes(const package_item& item, const char* key, size_t max, problem_list* problems) {
    const size_t bytes = item.get(key).size();
    if (bytes > max)
        add(problems, item, key,
            std::to_string(bytes) + " 字节，超过 " + std::to_string(max) + " 字节");
}

void check_properties(const package_item& item, problem_list* problems) {
    const std::string_view props = item.get("cateProps");
    size_t pairs = 0;
    for (size_t start = 0; start < props.size();) {
        size_t end = props.find(';', start);
        if (end == std::string_view::npos) end = props.size();
        // Counts a piece only when it has text, so "1:2;;3:4;" gives two pairs, not four. The
        // pairs themselves are not parsed.
        pairs += end > start;
        start = end + 1;
    }
    if (pairs > CHECK_CATE_PROPS_MAX_PAIRS)
        add(problems, item, "cateProps",
            std::to_string(pairs) + " 个属性，超过 " + std::to_string(CHECK_CATE_PROPS_MAX_PAIRS) +
                " 个");
    check_bytes(item, "cateProps", CHECK_CATE_PROPS_MAX_BYTES, problems);
    check_bytes(item, "propAlias", CHECK_PROP_ALIAS_MAX_BYTES, problems);
    check_bytes(item, "inputValues", CHECK_INPUT_VALUES_MAX_BYTES, problems);
}

// The values the export judges, judged as it judges them (the line check): a category id, a
// price and a quantity the seller tool takes, SKUs whose prices and quantities it takes, the
// item's price between its SKUs'. An empty price the export writes as it is; the seller tool
// wants one, so it is named here.
void check_values(const package_item& item, problem_list* problems) {
    const std::string price(item.get("price"));
    if (price.empty()) add(problems, item, "price", "宝贝价格 \"\" 不是数字");
    line_refusal refusal;
    if (check_line_values(std::string(item.get("cid")).c_str(), price.c_str(),
                          std::string(item.get("num")).c_str(),
                          std::string(item.get("skuProps")).c_str(), &refusal))
        return;
    const char* key = refusal.field == "cid"     ? "cid"
                      : refusal.field == "price" ? "price"
                      : refusal.field == "num"   ? "num"
                                                 : "skuProps";
    add(problems, item, key, refusal.reason + ": \"" + utf8(refusal.value) + "\"");
}

// The item's quantity against the sum of its SKUs' (each of them a quantity).
void check_sku_sum(const package_item& item, problem_list* problems) {
    const int64_t num = quantity_value(item.get("num"));
    size_t skus = 0;
    const int64_t sum = sku_quantity_sum(item.get("skuProps"), &skus);
    if (skus == 0 || num < 0 || sum < 0) return;  // what is no quantity is named above
    if (sum != num)
        add(problems, item, "num",
            "宝贝数量 " + std::to_string(num) + " 不等于各规格数量之和 " + std::to_string(sum));
}

// The reason a present picture file is refused, or "": one open, one fstat and one read.
std::string picture_file_fault(const std::string& path) {
    package_file file;
    std::string why;
    if (open_package_file(path, -1, true, &file, &why) <= 0) return why;
    close(file.fd);
    const unsigned char* head = file.head;
    const size_t got = file.head_length;
    const bool jpeg = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    const bool png = got >= 8 && memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool gif = got >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0);
    if (!jpeg && !png && !gif) return "不是 JPEG、PNG 或 GIF 图片";
    if (file.size > IMAGE_SIZE_LIMIT)
        return "有 " + std::to_string(file.size) + " 字节，超过 " +
               std::to_string(IMAGE_SIZE_LIMIT) + " 字节";
    return "";
}

// The fault of a picture file of the package's folder, probed once per package: its items name
// the same files again and again.
const std::string& picture_fault(const std::string& path, picture_faults* probed) {
    const auto [at, fresh] = probed->try_emplace(path);
    if (fresh) at->second = picture_file_fault(path);
    return at->second;
}

void check_pictures(const package_item& item, picture_faults* probed, problem_list* problems) {
    size_t main = 0;
    for (const picture_entry& entry : item.pictures) {
        main += entry.type == 1;
        const std::string name = utf8(entry.name) + ".tbi";
        if (!entry.present) {
            if (entry.url.empty())
                add(problems, item, "picture", "图片文件 " + name + " 不存在，也没有网址");
            continue;
        }
        const std::string& fault = picture_fault(entry.file, probed);
        if (!fault.empty()) add(problems, item, "picture", "图片文件 " + name + " " + fault);
    }
    if (main > CHECK_MAIN_PICTURES_MAX)
        add(problems, item, "picture",
            std::to_string(main) + " 张主图，超过 " + std::to_string(CHECK_MAIN_PICTURES_MAX) +
                " 张");
    for (const desc_picture& picture : item.desc_pictures)
        if (picture.file.empty())
            add(problems, item, picture.key.c_str(),
                "描述图片不在数据包文件夹中: " + utf8(picture.path) +
                    (picture.count > 1 ? "（描述中有 " + std::to_string(picture.count) + " 处）"
                                       : ""));
}

// The problems the reader found in the file as a whole, as the check reports them. A column of
// the head that no head of ours knows is none when the export writes it back (a key a head can
// hold, met first, within EXPORT_EXTRA_COLUMNS_MAX); otherwise the reason is said.
problem_list file_problems(const package_reader& reader) {
    const package_head& head = reader.head();
    problem_list problems;
    std::unordered_set<std::string> extras;
    for (const package_problem& problem : reader.problems()) {
        // Only a problem on the key line whose key the column table lacks is treated as an unknown
        // column; the others pass through unchanged.
        const bool unknown_column =
            problem.line == head.key_line &&
            package_column_by_key(problem.key.data(), problem.key.size()) < 0;
        if (!unknown_column) {
            problems.push_back(problem);
            continue;
        }
        // `extras` lives across the loop so that a repeated key or one too many can be recognised;
        // the problems must therefore be visited in the reader's order.
        const std::string refusal = unwritable_column(problem.key, &extras);
        if (refusal.empty()) continue;
        problems.push_back(
            {problem.line, shown_key(problem.key), "未知的列，导出时不能写回: " + refusal});
    }
    return problems;
}

}  // namespace

void check_package_item(const package_item& item, problem_list* problems, picture_faults* probed) {
    picture_faults own;
    problems->insert(problems->end(), item.problems.begin(), item.problems.end());
    check_title(item, problems);
    check_description(item, problems);
    check_properties(item, problems);
    check_values(item, problems);
    check_sku_sum(item, problems);
    check_pictures(item, probed ? probed : &own, problems);
}

int check_package_file(const std::string& path,
                       const std::function<void(const package_problem&)>& report, long* items,
                       long* items_with_problems, std::string* error) {
    long count = 0, faulty = 0;
    if (items) *items = 0;
    if (items_with_problems) *items_with_problems = 0;
    package_reader reader;
    if (reader.open(path) < 0) {
        *error = reader.error();
        return -1;
    }
    for (const package_problem& problem : file_problems(reader)) report(problem);
    size_t reported = reader.problems().size();
    package_item item;
    problem_list problems;
    picture_faults probed;
    // A line refused by the reader is an item the import refuses.
    const auto report_unread = [&](const package_problem& problem) {
        report(problem);
        count += problem.unread;
        faulty += problem.unread;
    };
    int got;
    while ((got = reader.next(&item)) == 1) {
        problems.clear();
        check_package_item(item, &problems, &probed);
        bool own = false;
        for (const package_problem& problem : problems) {
            report_unread(problem);
            own = own || !problem.unread;
        }
        count++;
        faulty += own;
    }
    if (got < 0) {
        *error = reader.error();
        return -1;
    }
    // Lines refused after the last item and what the decoding dropped.
    for (size_t i = reported; i < reader.problems().size(); i++)
        report_unread(reader.problems()[i]);
    if (items) *items = count;
    if (items_with_problems) *items_with_problems = faulty;
    return 1;
}

std::string format_package_problem(const package_problem& problem) {
    // Without a line number the key is left out as well.
    if (problem.line <= 0) return problem.reason;
    std::string text = "第 " + std::to_string(problem.line) + " 行";
    if (!problem.key.empty()) text += " (" + problem.key + ")";
    return text + ": " + problem.reason;
}
