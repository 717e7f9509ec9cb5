// The page source's browser: one hidden page of the program's browser profile (so the seller's
// login counts) that loads an item's page and collects what the converter needs: the page's
// HTML and the answers of its own data calls, which a script injected at document creation
// records (JSONP callbacks, XHR and fetch answers whose address names one of PAGE_DATA_CALLS),
// and the description from the page's descUrl when no description answer came. It never
// decides anything about the data: acquire/page_visit says when it is whole, the converter
// makes the record. GUI thread only; it works from the event loop and never waits in one.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

#include "acquire/page_source.h"

class QWebEnginePage;

// What the recorder writes to the console when it has kept an answer (or the description could
// not be had).
inline constexpr const char* PAGE_ANSWER_MESSAGE = "baobei:page-answer";

// What one visit is given.
struct page_visit_limits {
    int timeout_ms;               // the longest wait for the data (PAGE_TIMEOUT_MS)
    std::string security_prefix;  // SECURITY_PAGE_PREFIX
};

class page_collector : public QObject {
  public:
    explicit page_collector(QObject* parent = nullptr);
    ~page_collector() override;

    // Starts a visit of `address` (UTF-8), the page of item `id`; `done` runs once, from the
    // event loop, with what it collected, or with the page the user must act on (a login page,
    // a security check), or why it failed (a load error, the time-out without the item). A visit
    // still running is ended first (its `done` is not called).
    void start(const std::string& id, const std::string& address, const page_visit_limits& limits,
               std::function<void(page_visit)> done);
    bool running() const { return static_cast<bool>(done_); }

  private:
    void load_finished(bool ok);
    void page_answer();
    void take_answers(const QVariantMap& state);
    void reset_document();
    void check();
    void finish(page_visit visit);
    void timed_out();

    class recorder_page;
    recorder_page* page_ = nullptr;
    QTimer timeout_;
    std::string id_;
    page_visit_limits limits_{0, {}};
    std::function<void(page_visit)> done_;
    int generation_ = 0;  // a visit's number: answers of an earlier visit's scripts are dropped
    std::string html_;    // the item page's HTML once it loaded
    bool html_read_ = false;
    std::vector<std::string> answers_;
    int taken_ = 0;           // answers taken from the recorder (kept or too large)
    bool asking_ = false;     // a question for the answers is out
    bool ask_again_ = false;  // answers came while it was out
    bool desc_asked_ = false;
    bool desc_failed_ = false;
    bool had_item_ = false;  // the texts held the item at the last check
};
