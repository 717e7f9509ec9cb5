// The Add Category dialog's decisions, kept apart from its widgets.
#pragma once

#include <string>
#include <vector>

struct category_harvest;
struct harvest_rules;

// Whether the address (as read, GBK) is taken as a category address: the category pattern
// matches somewhere in it. Refused addresses get "请输入一个正确的宝贝分类地址".
bool category_address_accepted(const harvest_rules& rules, const std::string& address);

// The harvested ids, in order, for a load.
std::vector<std::string> category_ids(const category_harvest& harvest);
