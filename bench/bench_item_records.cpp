// Decoding and mapping of item records, alone and with the insert into a fresh cache.
// Usage: bench_item_records [records] [--no-insert]   (default 1000 records)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"

namespace {

// A record shaped like a real clothing listing: a long HTML description with Chinese text
// and image tags, 50 SKUs, property images, food safety fields and a wireless description.
std::string realistic_record(int n) {
    // The quotes inside the description carry a backslash in the text itself, because it is pasted
    // into a JSON string below; decoding turns them back into plain quotes.
    std::string desc = "<p style=\\\"text-align:center\\\">";
    for (int i = 0; i < 40; i++) {
        desc += "<img src=\\\"https://img.alicdn.com/imgextra/i" + std::to_string(i % 4) + "/2200" +
                std::to_string(n) + "/O1CN01abc" + std::to_string(i) +
                ".jpg_.webp\\\" align=\\\"absmiddle\\\">";
        desc +=
            "<span>面料柔软亲肤，版型修身显瘦，适合春夏秋季节穿着。尺码标准，请参考尺码表。</span>";
    }
    desc += "</p>";
    std::string skus;
    for (int i = 0; i < 50; i++) {
        if (i) skus += ",";
        // SKU 37 has price 1378.00, quantity 137 and properties 1627207:28327;20509:28317. The
        // remainder picks one of 10 colours and the quotient one of 5 sizes, so the 50 SKUs are
        // all different combinations.
        skus += "{\"price\": \"1" + std::to_string(i) +
                "8.00\", \"quantity\": " + std::to_string(100 + i) +
                ", \"properties\": \"1627207:" + std::to_string(28320 + i % 10) +
                ";20509:" + std::to_string(28314 + i / 10) + "\"}";
    }
    std::string prop_imgs;
    for (int i = 0; i < 10; i++) {
        if (i) prop_imgs += ",";
        // These ten values, 28320 to 28329, are the same ones the SKUs use, so each SKU's colour
        // has an image.
        prop_imgs += "{\"properties\": \"1627207:" + std::to_string(28320 + i) +
                     "\", \"url\": \"https://img.alicdn.com/bao/uploaded/i" + std::to_string(i) +
                     "/prop.jpg\"}";
    }
    std::string imgs;
    for (int i = 0; i < 5; i++) {
        if (i) imgs += ",";
        imgs += "{\"url\": \"https://img.alicdn.com/bao/uploaded/i" + std::to_string(i) +
                "/main.jpg\"}";
    }
    // This markup has no quotes or backslashes, so it can go into the JSON string without escapes.
    std::string wireless = "<wapDesc>";
    for (int i = 0; i < 20; i++)
        wireless += "<img>https://img.alicdn.com/imgextra/m" + std::to_string(i) + ".jpg</img>";
    wireless += "</wapDesc>";
    // The image and SKU lists are pasted in as raw JSON between the brackets, which is why their
    // loops put a comma before each entry but the first. The number n goes into the title, the
    // description's image addresses and num_iid, so record 5 has the id 587654321005 and no two
    // records share one.
    return "{\"item_get_response\": {\"item\": {\"title\": \"2024夏季新款韩版宽松显瘦连衣裙女 " +
           std::to_string(n) +
           "\", \"cid\": 50010850, \"location\": {\"state\": \"浙江\", \"city\": \"杭州\"}, "
           "\"price\": \"128.00\", \"num\": 3000, \"valid_thru\": 7, \"has_invoice\": true, "
           "\"has_warranty\": false, \"desc\": \"" +
           desc +
           "\", \"props\": \"20000:3275069;1627207:28320;20509:28314\", \"props_name\": "
           "\"20000:3275069:品牌:其他;1627207:28320:颜色分类:白色;20509:28314:尺码:S\", "
           "\"item_imgs\": {\"item_img\": [" +
           imgs + "]}, \"prop_imgs\": {\"prop_img\": [" + prop_imgs + "]}, \"skus\": {\"sku\": [" +
           skus +
           "]}, \"input_pids\": \"13021751\", \"input_str\": \"货号A123\", \"property_alias\": "
           "\"1627207:28320:米白\", \"num_iid\": " +
           std::to_string(587654321000LL + n) +
           ", \"food_security\": {\"period\": \"365\", \"contact\": \"400-000\"}, "
           "\"features\": \"mysize_tp:-1\", \"item_size\": \"bulk:0.5\", \"item_weight\": "
           "\"0.3\", \"wireless_desc\": \"" +
           wireless + "\", \"sell_point\": \"显瘦百搭\"}}}";
}

// CPU time of this process: on a shared machine the wall clock also counts other programs.
double cpu_seconds() {
    timespec t;
    // This clock adds up the time of all threads in the process, so CPU time can exceed wall time
    // if a library works on several.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_rate(const char* what, int records, double wall, double cpu) {
    // The int count is divided by a double, so nothing is truncated: 1000 records in 0.25 s print
    // as 4000 records/s.
    printf("%-18s %d records: %.3f s wall = %.0f records/s; %.3f s CPU = %.0f records/s\n", what,
           records, wall, records / wall, cpu, records / cpu);
}

// Decodes and maps every body; with `items`, also inserts each record. Returns mapped count.
int run(const std::vector<std::string>& bodies, store* items) {
    int mapped = 0;
    for (const std::string& body : bodies) {
        // The classifier gets a bare pointer from document, which stays in scope until the record
        // has been mapped and inserted.
        json_document document = decode_item_reply(body.data(), body.size());
        item_reply_class reply = classify_item_reply(document.get());
        item_record record;
        // The kind is tested first, so mapping is tried on item replies only. A body that fails
        // either test is skipped silently and left out of the count, and so out of the printed
        // rate.
        if (reply.kind != item_reply_kind::item || !map_item_record(reply.item, &record)) continue;
        if (items && store_insert_item(*items, record) != 1) {
            fprintf(stderr, "insert failed\n");
            exit(1);
        }
        mapped++;
    }
    return mapped;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 1000;
    std::vector<std::string> bodies;
    size_t total = 0;
    for (int i = 0; i < count; i++) {
        // All bodies are built and kept before a clock starts, so composing them is not part of
        // either rate.
        bodies.push_back(realistic_record(i));
        total += bodies.back().size();
    }
    printf("item records: %d bodies, %.1f KiB each on average\n", count, total / 1024.0 / count);

    run(bodies, nullptr);  // warm-up
    auto start = std::chrono::steady_clock::now();
    double cpu_start = cpu_seconds();
    // Both timed passes use the same bodies, so the gap between their times is the cost of the
    // inserts: 0.2 s here and 1.2 s below for 1000 records would mean 1 ms an insert.
    int mapped = run(bodies, nullptr);
    print_rate("decode+map:", mapped, seconds_since(start), cpu_seconds() - cpu_start);

    // The flag is looked for in second place only, so a record count has to come before it.
    if (argc > 2 && std::string(argv[2]) == "--no-insert") return 0;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. It then names
    // the folder for the cache, the messages and the cleanup.
    char dir[] = "/tmp/bench-cache-XXXXXX";
    store items;
    // The cache is opened only if the folder was made.
    if (!mkdtemp(dir) || items.open(dir) != 1) {
        fprintf(stderr, "cannot open a cache in %s\n", dir);
        return 1;
    }
    start = std::chrono::steady_clock::now();
    cpu_start = cpu_seconds();
    mapped = run(bodies, &items);
    print_rate("decode+map+insert:", mapped, seconds_since(start), cpu_seconds() - cpu_start);
    printf("(sql.db in %s, one commit per insert as the cache does it)\n", dir);
    // Closes the database before its folder is deleted.
    items.close();
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
