/*
 * Forwards each browser_port call to the browser window's functions or to the html reads over
 * browser_page(). The object's own state is just the owner, used when the window is shown.
 */
#include "ui/window_browser_port.h"

#include "harvest/category_address.h"
#include "ui/browser_window.h"
#include "ui/document_access.h"

bool window_browser_port::window_exists() {
    return browser_window_exists();
}

bool window_browser_port::window_visible() {
    return browser_window_visible();
}

void window_browser_port::navigate(const std::string& address, bool through_redirect) {
    browser_navigate(address, through_redirect);
}

void window_browser_port::show_and_wait() {
    show_browser_window(owner_, nullptr);
}

void window_browser_port::close_request() {
    browser_close_request();
}

int window_browser_port::document_address(std::string* address) {
    // Room for the longest address and its terminator; when the read fails, *address keeps its old
    // value.
    char buffer[BUILT_ADDRESS_MAX + 1];
    if (html_get_url(browser_page(), buffer, sizeof buffer) != 0) return -1;
    *address = buffer;
    return 0;
}

int window_browser_port::element_inner_html(const char* id, std::string* html) {
    return html_get_element_contents(browser_page(), id, html);
}

int window_browser_port::body_inner_html(std::string* html) {
    return html_get_body_contents(browser_page(), html);
}
