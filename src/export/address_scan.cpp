#include "export/address_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>

#include "util/containers.h"

namespace {

// Polynomial hashes modulo the Mersenne prime 2^61 - 1 with a base drawn once per process, so
// that no text can be made to collide on purpose; a hit is still compared byte for byte.
constexpr uint64_t HASH_MODULUS = (uint64_t(1) << 61) - 1;

uint64_t reduce(uint64_t value) {
    while (value >= HASH_MODULUS) value -= HASH_MODULUS;
    return value;
}

uint64_t multiply(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return reduce(static_cast<uint64_t>(product & HASH_MODULUS) +
                  static_cast<uint64_t>(product >> 61));
}

uint64_t hash_base() {
    static const uint64_t base = [] {
        std::random_device device;
        std::mt19937_64 random(device());
        return 256 + random() % (HASH_MODULUS - 512);
    }();
    return base;
}

// The hash of the text that `byte` followed by a text of hash `rest` makes.
uint64_t prepend(unsigned char byte, uint64_t rest) {
    return reduce(byte + 1u + multiply(hash_base(), rest));
}

uint64_t table_key(uint64_t hash, size_t length) {
    return hash ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
}

// The bytes that end an address, one class per kind of pattern that finds them.
constexpr const char* DELIMITER_CLASSES[] = {"\"", "'", " |>", ")", "<"};
constexpr size_t CLASS_COUNT = sizeof DELIMITER_CLASSES / sizeof DELIMITER_CLASSES[0];

// The addresses by hash and length, and what a place must look like to start one.
struct address_table {
    std::unordered_map<uint64_t, int> index;
    bool first_byte[256] = {};
    std::vector<char> has_length;  // has_length[n]: some address is n bytes long
    size_t longest = 0;

    explicit address_table(const std::vector<std::string>& addresses) {
        index.reserve(addresses.size());
        for (size_t n = 0; n < addresses.size(); n++) {
            const int i = static_cast<int>(n);
            const auto* a = reinterpret_cast<const unsigned char*>(addresses[n].c_str());
            const size_t length = strlen(reinterpret_cast<const char*>(a));
            if (length == 0) continue;
            uint64_t hash = 0;
            for (size_t k = length; k-- > 0;) hash = prepend(a[k], hash);
            index.emplace(table_key(hash, length), i);  // the first of equal keys stays
            first_byte[a[0]] = true;
            if (length > longest) longest = length;
            if (has_length.size() <= length) has_length.resize(length + 1, 0);
            has_length[length] = 1;
        }
    }
};

// Hashes every suffix of every segment between two delimiters of one class, right to left, and
// records those that are addresses. 0 when `go_on` asked to stop.
int scan_class(const std::string& text, const char* delimiters, const address_table& table,
               const std::function<int()>& go_on, std::vector<address_hit>* hits) {
    bool is_delimiter[256] = {};
    for (const char* d = delimiters; *d; d++) is_delimiter[static_cast<unsigned char>(*d)] = true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    uint64_t hash = 0;
    size_t length = 0;
    for (size_t i = text.size(); i-- > 0;) {
        if (go_on && i % ADDRESS_SCAN_CHECK_BYTES == 0 && !go_on()) return 0;
        if (is_delimiter[bytes[i]]) {
            hash = 0;
            length = 0;
            continue;
        }
        if (++length > table.longest) continue;  // longer than any address until the next one
        hash = prepend(bytes[i], hash);
        if (!table.first_byte[bytes[i]] || !table.has_length[length]) continue;
        const auto found = table.index.find(table_key(hash, length));
        if (found != table.index.end()) hits->push_back({i, length, found->second});
    }
    return 1;
}

}  // namespace

std::vector<address_hit> find_addresses(const std::string& text,
                                        const std::vector<std::string>& addresses,
                                        const std::function<int()>& go_on, bool* stopped) {
    if (stopped) *stopped = false;
    std::vector<address_hit> hits;
    if (addresses.empty() || text.empty()) return hits;
    const address_table table(addresses);
    for (size_t c = 0; c < CLASS_COUNT; c++) {
        if (!scan_class(text, DELIMITER_CLASSES[c], table, go_on, &hits)) {
            if (stopped) *stopped = true;
            return {};
        }
    }
    std::sort(hits.begin(), hits.end(), [](const address_hit& a, const address_hit& b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });
    std::vector<address_hit> chosen;
    size_t cursor = 0;
    for (const address_hit& hit : hits) {
        if (hit.start < cursor) continue;
        const char* address = addresses[static_cast<size_t>(hit.index)].c_str();
        if (address[0] == '/' && hit.start > 0 && text[hit.start - 1] == ':') continue;
        if (text.compare(hit.start, hit.length, address) != 0) continue;
        chosen.push_back(hit);
        cursor = hit.start + hit.length;
    }
    return chosen;
}
