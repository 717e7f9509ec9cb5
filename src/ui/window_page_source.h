// The desktop program's page source: each item's page visited in a hidden page of the program's
// browser profile. A login page or a security check brings the browser window up over the main
// window, as the browser harvest does ("需要用户在浏览器窗口中操作的网页: ..." in the log); the
// window closes itself when the page leads back to the item, and the visit is made again once.
// The loader calls it on its thread; the browser works on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "acquire/page_source.h"
#include "ui/page_collector.h"

struct log_port;

class window_page_source : public QObject, public page_item_source {
  public:
    // Create on the GUI thread. `owner`: the window the browser window is created over when it
    // does not exist yet; `log` hears the line before the window comes up. Both outlive it.
    window_page_source(QWidget* owner, log_port* log);
    ~window_page_source() override;

  protected:
    page_visit visit(const std::string& id, const std::string& address, int timeout_ms) override;

  private:
    struct call;
    void begin(const std::shared_ptr<call>& c);
    void visited(const std::shared_ptr<call>& c, page_visit visit);
    void user_turn(const std::shared_ptr<call>& c, const std::string& page);

    page_collector collector_;
    QPointer<QWidget> owner_;
    log_port* log_;
};
