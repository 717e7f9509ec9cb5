/*
 * Hands each fetch to a browser-backed source built on the first call and kept for later ones. A
 * failed build stores nothing, so the next fetch tries again.
 */
#include "ui/deferred_page_source.h"

#include "ui/browser_module.h"
#include "ui/gui_thread.h"
#include "util/gbk.h"

deferred_page_source::deferred_page_source(QWidget* owner, log_port* log)
    : owner_(owner), log_(log) {}

deferred_page_source::~deferred_page_source() = default;

item_source* deferred_page_source::source() {
    // Held while the GUI thread builds the source, so two loads fetching at once get one source
    // between them.
    std::lock_guard<std::mutex> hold(lock_);
    if (!made_ && owner_) {
        made_ = on_gui(owner_.data(), [this]() -> std::unique_ptr<item_source> {
            browser_module* browser = browser_module_for(owner_.data());
            return browser ? browser->make_page_source(owner_.data(), log_) : nullptr;
        });
    }
    return made_.get();
}

source_reply deferred_page_source::fetch(const std::string& id, int row_count) {
    if (item_source* made = source()) return made->fetch(id, row_count);
    source_reply none;
    none.result = -1;
    none.error.push_back(gbk_from_utf8("无法加载浏览器组件，不能读取宝贝网页"));
    return none;
}

page_visit deferred_page_source::visit(const std::string&, const std::string&, int) {
    return {};
}
