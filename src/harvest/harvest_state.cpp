#include "harvest/harvest_state.h"

#include <cstdio>

#include "common/shared_state.h"
#include "harvest/category_address.h"
#include "util/gbk_text.h"

void harvest_view::show_result(const category_harvest& harvest) {
    show_harvest_result(harvest, this);
}

void category_harvest_reset(category_harvest* harvest) {
    worker_state = loader_state::idle;
    harvest->page_count = -1;
    harvest->current_page = -1;
    harvest->pages_done = 0;
    harvest->harvest_active = false;
}

void show_harvest_result(const category_harvest& harvest, harvest_view* view) {
    view->clear_result();
    int count = harvested_ids_count(harvest.ids);
    for (int i = 0; i < count; i++) {
        std::string address =
            harvest_item_page_address(harvested_id_at(harvest.ids, i), harvest.is_mall);
        view->append_result_line(address.c_str());
    }
    char label[64];
    snprintf(label, sizeof label, GBK_TEXT("共 %d 个宝贝"), count);
    view->set_count_label(label);
    view->enable_add_button(count > 0);
}
