#include "harvest/category_commands.h"

#include "acquire/item_ids.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "util/containers.h"
#include "util/gbk_text.h"

bool category_address_accepted(const harvest_rules& rules, const std::string& address) {
    // Only a result of exactly 1 accepts the address; any other value refuses it.
    return pattern_found(rule_text(rules, RULE_CATEGORY_PATTERN), address) == 1;
}

std::vector<std::string> category_ids(const category_harvest& harvest) {
    ptr_array* ids = harvested_ids_copy(harvest.ids);
    std::vector<std::string> list = id_list(ids);
    ptr_array_free(ids, 1);
    return list;
}
