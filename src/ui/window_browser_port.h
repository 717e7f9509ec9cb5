// The browser path's view of the browser window: the window's operations and the document
// reads over its page.
#pragma once

#include "harvest/browser_port.h"

class QWidget;

class window_browser_port : public browser_port {
  public:
    // `owner`: the window the browser window is created over when it is shown first.
    explicit window_browser_port(QWidget* owner) : owner_(owner) {}

    bool window_exists() override;
    bool window_visible() override;
    void navigate(const std::string& address, bool through_redirect) override;
    void show_and_wait() override;
    void close_request() override;
    int document_address(std::string* address) override;
    int element_inner_html(const char* id, std::string* html) override;
    int body_inner_html(std::string* html) override;

  private:
    QWidget* owner_;
};
