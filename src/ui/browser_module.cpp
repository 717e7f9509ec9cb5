// The browser library's side of the seam (browser_module.h): its operations, given to the
// program by the library's one exported entry.
#include "ui/browser_module.h"

#include "ui/browser_profile.h"
#include "ui/window_browser_port.h"
#include "ui/window_page_source.h"

namespace {

class window_module : public browser_module {
  public:
    void show_window(QWidget* owner, const char* address) override {
        show_browser_window(owner, address);
    }
    bool window_exists() override { return browser_window_exists(); }
    void navigate(const std::string& address, bool through_redirect) override {
        browser_navigate(address, through_redirect);
    }
    void set_listener(browser_listener listener) override {
        set_browser_listener(std::move(listener));
    }
    std::unique_ptr<browser_port> make_port(QWidget* owner) override {
        return std::make_unique<window_browser_port>(owner);
    }
    void close_profile() override { close_browser_profile(); }
    std::unique_ptr<item_source> make_page_source(QWidget* owner, log_port* log) override {
        return std::make_unique<window_page_source>(owner, log);
    }
};

}  // namespace

// The library's operations; lives as long as the process.
extern "C" __attribute__((visibility("default"))) browser_module* baobei_browser_module() {
    static window_module module;
    return &module;
}
