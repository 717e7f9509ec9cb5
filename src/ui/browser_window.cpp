#include "ui/browser_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstdlib>
#include <deque>

#include "common/ports.h"
#include "common/settings.h"
#include "net/http.h"
#include "ui/browser_profile.h"
#include "ui/browser_shell.h"
#include "ui/modal_window.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"

namespace {

// A notification waiting to be delivered. A failed load also brings the hidden window up, after
// the harvest has seen its document and unless the window was shown since.
enum class notice_kind { document_complete, status_text_changed, load_failed };
struct notice {
    notice_kind kind;
    std::string address;
    int shows_before = 0;  // for load_failed: the window's show count when the load failed
};

browser_listener g_listener;
browser_show_handler g_show_handler;
int g_holds = 0;
std::deque<notice> g_pending;
// Notifications are delivered from a timer, not from a posted event: under the GLib event
// dispatcher the engine's own work does not advance in an event loop nested inside the delivery
// of a posted event, and the harvest waits in such loops (document reads, the modal window).
constexpr int NOTICE_DELAY_MS = 1;

void deliver(const notice& n);

// Delivers the first waiting notification; the rest follow from the event loop, so that a
// notification whose handling waits for the user does not hold back those behind it.
void deliver_next() {
    if (g_holds > 0 || g_pending.empty()) return;
    notice n = g_pending.front();
    g_pending.pop_front();
    if (!g_pending.empty()) QTimer::singleShot(NOTICE_DELAY_MS, qApp, deliver_next);
    deliver(n);
}

// Notifications reach the harvest from the event loop, never from inside the engine's signal,
// in the order they came.
void post(const notice& n) {
    // A burst of page changes is one change.
    bool repeat = n.kind == notice_kind::status_text_changed && !g_pending.empty() &&
                  g_pending.back().kind == notice_kind::status_text_changed;
    if (!repeat) g_pending.push_back(n);
    if (g_holds == 0) QTimer::singleShot(NOTICE_DELAY_MS, qApp, deliver_next);
}

bool is_shareable_address(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

class browser_page_impl : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString& source) override;
    // Nobody can answer a page's boxes while the window is offscreen: they are dismissed.
    void javaScriptAlert(const QUrl& origin, const QString& text) override {
        if (!g_show_handler) QWebEnginePage::javaScriptAlert(origin, text);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override {
        return !g_show_handler && QWebEnginePage::javaScriptConfirm(origin, text);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                          QString* result) override {
        return !g_show_handler && QWebEnginePage::javaScriptPrompt(origin, text, value, result);
    }
};

class browser_window_impl : public QWidget {
  public:
    explicit browser_window_impl(QWidget* owner)
        : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
        setObjectName(QStringLiteral("Web_Browser_"));
        setWindowTitle(QString::fromUtf8(LOGIN_HINT_TITLE));
        view = new QWebEngineView(this);
        view->setObjectName(QString::number(BROWSER_CONTROL_ID));
        page = new browser_page_impl(browser_profile(), this);
        view->setPage(page);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        connect(page, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { loading_changed(info); });
        connect(page, &QWebEnginePage::newWindowRequested, this,
                [](QWebEngineNewWindowRequest& request) { new_window(request); });
        page->setUrl(QUrl(QStringLiteral("about:blank")));
        set_window_size(this, BROWSER_WINDOW_WIDTH, BROWSER_WINDOW_HEIGHT, true);
        center_window(this);
    }

    QWebEngineView* view;
    browser_page_impl* page;
    modal_state modal;
    int shows = 0;               // times the window was shown (or the user asked to act)
    bool document_done = false;  // the current document completed; its changes count

    // The page changed after it completed.
    void page_changed() {
        if (document_done) post({notice_kind::status_text_changed, std::string()});
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        browser_close_request();
    }

  private:
    void loading_changed(const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) document_done = false;
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
            info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        document_done = true;
        std::string address = to_gbk(info.url().toString(QUrl::FullyEncoded));
        const std::string& security = settings().SECURITY_PAGE_PREFIX;
        bool security_page = !security.empty() && address.find(security) != std::string::npos;
        setWindowTitle(QString::fromUtf8(security_page ? SECURITY_HINT_TITLE : LOGIN_HINT_TITLE));
        int shows_before = shows;
        post({notice_kind::document_complete, address});
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            post({notice_kind::load_failed, address, shows_before});
    }

    // Pages the user opens in a new window go to the desktop's web browser; windows a page
    // opens by itself are not opened at all, nor addresses other than web pages.
    static void new_window(QWebEngineNewWindowRequest& request) {
        QUrl url = request.requestedUrl();
        if (!request.isUserInitiated() || !is_shareable_address(url)) return;
        if (shell_port* shell = browser_shell())
            shell->open_address(to_gbk(url.toString(QUrl::FullyEncoded)));
        else
            open_web_page(url.toString(QUrl::FullyEncoded));
    }
};

QPointer<browser_window_impl> g_window;

void browser_page_impl::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel,
                                                 const QString& message, int,
                                                 const QString& source) {
    if (message == QLatin1String(PAGE_CHANGED_MESSAGE) &&
        source.startsWith(QLatin1String("userscript:")) && g_window && g_window->page == this)
        g_window->page_changed();
}

void deliver(const notice& n) {
    switch (n.kind) {
        case notice_kind::document_complete:
        case notice_kind::status_text_changed: {
            browser_listener listener = g_listener;  // the handler may replace it
            if (listener)
                listener(n.kind == notice_kind::document_complete
                             ? browser_event::document_complete
                             : browser_event::status_text_changed,
                         n.address);
            break;
        }
        case notice_kind::load_failed:
            if (g_window && !g_window->isVisible() && g_window->shows == n.shows_before)
                show_browser_window(nullptr, nullptr);
            break;
    }
}

}  // namespace

void create_browser_window(QWidget* owner) {
    if (!g_window) g_window = new browser_window_impl(owner);
}

void show_browser_window(QWidget* owner, const char* address) {
    create_browser_window(owner);
    if (address) browser_navigate(address, false);
    if (g_window->modal.running) return;
    g_window->shows++;
    if (g_show_handler) {
        browser_show_handler handler = g_show_handler;
        handler(to_gbk(g_window->page->url().toString(QUrl::FullyEncoded)));
        return;
    }
    run_modal_window(g_window, g_window->parentWidget(), &g_window->modal);
}

bool browser_window_exists() {
    return g_window != nullptr;
}

bool browser_window_visible() {
    return g_window && g_window->isVisible();
}

void browser_navigate(const std::string& address, bool through_redirect) {
    if (!g_window) return;
    std::string target = address;
    const std::string& redirect = settings().REDIRECT_PAGE;
    if (through_redirect && !redirect.empty()) {
        target = redirect + "?url=" + url_encoded(address);
    }
    g_window->page->setUrl(QUrl(from_gbk(target.c_str())));
}

void browser_close_request() {
    if (!g_window) return;
    end_modal_window(&g_window->modal);
    if (!g_window->modal.loop) g_window->hide();
}

QWebEnginePage* browser_page() {
    return g_window ? g_window->page : nullptr;
}

void destroy_browser_window() {
    delete g_window;
    g_pending.clear();
}

void set_browser_listener(browser_listener listener) {
    g_listener = std::move(listener);
}

browser_listener browser_listener_now() {
    return g_listener;
}

void set_browser_show_handler(browser_show_handler handler) {
    g_show_handler = std::move(handler);
}

browser_event_hold::browser_event_hold() {
    g_holds++;
}

browser_event_hold::~browser_event_hold() {
    if (--g_holds == 0 && !g_pending.empty())
        QTimer::singleShot(NOTICE_DELAY_MS, qApp, deliver_next);
}
