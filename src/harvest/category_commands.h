// The Add Category dialog's decisions, kept apart from its widgets.
#pragma once

#include <string>

struct category_harvest;
struct load_run;
struct harvest_rules;

// Whether the address (as read, GBK) is taken as a category address: the category pattern
// matches somewhere in it. Refused addresses get "请输入一个正确的宝贝分类地址".
bool category_address_accepted(const harvest_rules& rules, const std::string& address);

// The add command: starts the item loading worker on `run` (the dialog's) with a copy of the
// harvested ids, with the Add Category dialog as the owner of its questions and its end
// notification. A thread that cannot be started is fatal: the box "启动工作线程失败" and
// end_process(-1) through the front end. 1 started, 0 not.
int category_add_start(const category_harvest& harvest, load_run* run);
