// The seam between the desktop program and its browser: the browser window and its document
// access (browser_window.h, document_access.h, window_browser_port.h, over Qt WebEngine) are a
// library of their own, libbaobei_browser.so, loaded when a browser window is first needed, so
// that a start without the browser does not pay for the browser engine (its libraries, memory
// and threads). The library takes the rest of what it uses (settings, the front end, the data
// folder, the window helpers) from the program that loads it, which exports its own symbols;
// programs and tests that always use the browser link the library instead.
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "harvest/browser_port.h"
#include "ui/browser_window.h"

class QWidget;
class item_source;
struct log_port;

// The library's file, and the function in it that gives its operations.
inline constexpr const char* BROWSER_MODULE_FILE = "libbaobei_browser.so";
inline constexpr const char* BROWSER_MODULE_ENTRY = "baobei_browser_module";

// The browser's operations the rest of the program uses; each is the function of the same
// purpose in browser_window.h, browser_profile.h or window_browser_port.h.
class browser_module {
  public:
    virtual ~browser_module() = default;
    // show_browser_window.
    virtual void show_window(QWidget* owner, const char* address) = 0;
    // browser_window_exists.
    virtual bool window_exists() = 0;
    // browser_navigate.
    virtual void navigate(const std::string& address, bool through_redirect) = 0;
    // set_browser_listener.
    virtual void set_listener(browser_listener listener) = 0;
    // A window_browser_port over `owner`: the browser path's view of the window and its
    // document. The caller owns it.
    virtual std::unique_ptr<browser_port> make_port(QWidget* owner) = 0;
    // close_browser_profile.
    virtual void close_profile() = 0;
    // A window_page_source over `owner` logging to `log` (both outlive it): the page source of
    // the loads while ITEM_SOURCE is page. The caller owns it and releases it on this thread.
    virtual std::unique_ptr<item_source> make_page_source(QWidget* owner, log_port* log) = 0;
};

// The browser, loaded on the first call: the library linked into the program, else the one
// beside the program, else the one in BAOBEI_MODULE_DIR beside the program's folder (an installed
// program). Null when it cannot be loaded, with the reason in *error (may be null); a later call
// tries again.
browser_module* browser_module_load(std::string* error);
// The browser once loaded, else null; never loads it.
browser_module* browser_module_loaded();
// browser_module_load, with a failure shown in an error box over `owner`.
browser_module* browser_module_for(QWidget* owner);
