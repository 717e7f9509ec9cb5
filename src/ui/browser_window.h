// The browser window: a resizable top-level window whose whole client area is an embedded
// browser (Qt WebEngine). The user logs in to the marketplace in it, and the browser path of the
// category harvest loads its pages in it. It exists once, is created on first use over the
// window that first asks for it (the Add Category dialog), is shown modally only when the user
// has to act and otherwise stays hidden while it goes on loading. Closing it only hides it.
// GUI thread only. Addresses are GBK.
#pragma once

#include <functional>
#include <string>

#include "harvest/browser_port.h"
#include "ui/browser_shell.h"  // where its new windows' pages go

class QWebEnginePage;
class QWidget;

inline constexpr int BROWSER_WINDOW_WIDTH = 1024;
inline constexpr int BROWSER_WINDOW_HEIGHT = 530;
// Control id of the embedded browser (its object name carries it).
inline constexpr int BROWSER_CONTROL_ID = 36300;
// Window titles: the login hint (also the first title and that of every other page), and the
// security hint while the document's address contains SECURITY_PAGE_PREFIX.
inline constexpr const char* LOGIN_HINT_TITLE =
    "提示：使用您的任意一个淘宝帐号登录，登录完成后请你关闭当前窗口。 "
    "(如果长时间不显示登录界面，请尝试: 右键 -> 属性 -> 确定)";
inline constexpr const char* SECURITY_HINT_TITLE = "提示：请根据网页提示操作...";

// Receives the two notifications of the browser path: document complete with the document's
// address, and status text changed (the completed page changed) with an empty address.
using browser_listener = std::function<void(browser_event event, const std::string& address)>;
// Called instead of showing the window where the user would have to act (offscreen harvest);
// gets the address of the page the window shows.
using browser_show_handler = std::function<void(const std::string& address)>;

// Creates the window on first use, owned by `owner` (the owner of later calls is ignored),
// navigates it directly to `address` when one is given, then shows it modally over the owner and
// returns when the user has closed it. Returns at once when such a wait runs already further
// out. With a show handler set, the handler runs instead of the wait.
void show_browser_window(QWidget* owner, const char* address);
// Creates the window, hidden, when it does not exist yet.
void create_browser_window(QWidget* owner);

bool browser_window_exists();
bool browser_window_visible();
// Sends the browser to `address`: through REDIRECT_PAGE "?url=" and the form-encoded address
// (directly when no redirect page is set), or directly.
void browser_navigate(const std::string& address, bool through_redirect);
// The close request: ends the window's modal wait; the window hides when the wait ends (at once
// when none runs).
void browser_close_request();
// The browser's page for document access; null before the window exists.
QWebEnginePage* browser_page();
// Destroys the window (the offscreen harvest before it ends; tests).
void destroy_browser_window();

void set_browser_listener(browser_listener listener);
// The listener in force (empty when none), so that one who replaces it for a while can give it
// back.
browser_listener browser_listener_now();
void set_browser_show_handler(browser_show_handler handler);

// Holds the notifications back while it lives: a document read waits for the engine in a nested
// event loop, and the harvest must not be entered again from inside it. Held notifications are
// delivered in order afterwards, each from the event loop.
class browser_event_hold {
  public:
    browser_event_hold();
    ~browser_event_hold();
    browser_event_hold(const browser_event_hold&) = delete;
    browser_event_hold& operator=(const browser_event_hold&) = delete;
};
