// What the browser path of the category harvest needs from the embedded browser window: a small
// interface, so that the path's logic holds no window code. The desktop program implements it
// with its browser window, the offscreen harvest program with a window nobody sees, and tests
// with a scripted fake. Texts are GBK.
#pragma once

#include <string>

// The two notifications the browser passes on to the harvest.
enum class browser_event {
    document_complete,    // a document has completed loading; comes with its address
    status_text_changed,  // the page changed after it completed; comes without address
};

struct browser_port {
    virtual ~browser_port() = default;

    // Whether the browser window has been created, and whether it is shown.
    virtual bool window_exists() = 0;
    virtual bool window_visible() = 0;
    // Sends the browser to `address`: through the vendor's redirect page (REDIRECT_PAGE "?url="
    // and the encoded address) or directly. Loading goes on whether the window is shown or not.
    virtual void navigate(const std::string& address, bool through_redirect) = 0;
    // Shows the window to the user and returns when it has been closed. Notifications that
    // arrive meanwhile are handled at once, so the harvest may be entered again from here.
    virtual void show_and_wait() = 0;
    // The close request: hides the window and ends a pending show_and_wait.
    virtual void close_request() = 0;

    // The address of the browser's document. 0 done, -1 failed.
    virtual int document_address(std::string* address) = 0;
    // The inner HTML of the first element whose id is `id` (null or empty fails at once).
    // 0 done, -1 failed; *html untouched on failure.
    virtual int element_inner_html(const char* id, std::string* html) = 0;
    // The inner HTML of the document's body. 0 done, -1 failed.
    virtual int body_inner_html(std::string* html) = 0;
};
