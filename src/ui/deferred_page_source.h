// The desktop program's page source as its loads see it: the browser and its hidden page are
// made only when the first item's page is asked for (the browser library loaded then, on the GUI
// thread), so that a program that never reads a page never starts the browser engine.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>

#include "acquire/page_source.h"

struct log_port;

class deferred_page_source : public page_item_source {
  public:
    // `owner` (the main window) and `log` outlive it; destroy it on the GUI thread.
    deferred_page_source(QWidget* owner, log_port* log);
    ~deferred_page_source() override;

    // The browser's page source, made on the GUI thread at the first call; when the browser
    // cannot be loaded (its box shown over the owner), the load cannot go on.
    source_reply fetch(const std::string& id, int row_count) override;

  protected:
    // Never called: fetch hands each item to the browser's source whole.
    page_visit visit(const std::string& id, const std::string& address, int timeout_ms) override;

  private:
    item_source* source();

    QPointer<QWidget> owner_;
    log_port* log_;
    std::mutex lock_;
    std::unique_ptr<item_source> made_;
};
