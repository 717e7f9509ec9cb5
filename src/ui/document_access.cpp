/*
 * Turns the engine's asynchronous scripts into blocking reads of the page. An element or body read
 * builds a script around an expression for its target, runs it in a nested event loop, and gets
 * back a list with a status and, on success, the HTML, which is converted to GBK for the caller.
 * The address is taken from the page object directly and needs no script. Failures end in one
 * diagnostic line and -1, and the output text is assigned on success alone.
 */
#include "ui/document_access.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "ui/browser_window.h"
#include "ui/ui_text.h"
#include "util/gbk.h"

namespace {

FILE* g_diagnostics = nullptr;
int g_timeout_ms = DOCUMENT_SCRIPT_TIMEOUT_MS;

void diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void diagnose(const char* format, ...) {
    FILE* out = g_diagnostics ? g_diagnostics : stdout;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(out, format, arguments);
    va_end(arguments);
    fputc('\n', out);
    fflush(out);
}

// The engine's answer to one script; `loop` is null once nobody waits for it any more.
struct script_answer {
    bool answered = false;
    QVariant value;
    // Points to a loop on the waiting call's stack, so it must be cleared before that call
    // returns.
    QEventLoop* loop = nullptr;
};

// Runs `source` in the program's own script world and waits for its value, up to the time-out.
// Null when no answer came in time.
std::shared_ptr<script_answer> run_script(QWebEnginePage* page, const QString& source) {
    // Declared first and so released last: browser notifications stay held until the nested loop
    // is over and gone.
    browser_event_hold hold;
    // Shared with the callback, which may still run after a time-out, when this function has
    // returned.
    auto answer = std::make_shared<script_answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant& value) {
                            answer->answered = true;
                            answer->value = value;
                            if (answer->loop) answer->loop->quit();
                        });
    // The loop is the timer's context, so a timer left over from a quick answer is dropped
    // together with the loop.
    QTimer::singleShot(g_timeout_ms, &loop, &QEventLoop::quit);
    // A quit before exec has no effect; without this test an answer that came already would be
    // waited for until the time-out.
    if (!answer->answered) loop.exec();
    answer->loop = nullptr;
    return answer->answered ? answer : nullptr;
}

// A JavaScript string literal holding `text`.
QString script_literal(const QString& text) {
    // The text is wrapped in an array to let the JSON writer do the escaping, then the two
    // brackets are cut off: a"b is written as ["a\"b"] and returned as "a\"b".
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// GBK form of a text of the page; characters GBK cannot hold are dropped, and so are NULs,
// which would end the text early.
std::string gbk_of(QString text) {
    return to_gbk(text.remove(QChar(0)));
}

// What the read scripts answer: [status] or [0, text].
enum read_status { READ_DONE = 0, READ_NO_DOCUMENT = 1, READ_NOT_FOUND = 2, READ_TOO_LONG = 3 };

// Reads the inner HTML a script gives, reporting each failing step under `name`; `missing` is
// the line for READ_NOT_FOUND.
int read_inner_html(QWebEnginePage* page, const QString& source, const char* name,
                    const char* missing, std::string* text) {
    // The checks go from the outside in: no answer in time, an answer without a value, a value
    // that is not a filled list, and then the status in the list's first entry.
    std::shared_ptr<script_answer> answer = run_script(page, source);
    if (!answer) {
        diagnose("%s: get_Document() failed [0x%lx]", name, RESULT_TIMEOUT);
        return -1;
    }
    if (!answer->value.isValid()) {
        diagnose("%s: get_Document() failed [0x%lx]", name, 0UL);
        return -1;
    }
    QVariantList reply = answer->value.toList();
    if (reply.isEmpty()) {
        diagnose("%s: QueryInterface(IID_IHTMLDocument2) failed [0x%lx]", name,
                 RESULT_NO_INTERFACE);
        return -1;
    }
    switch (reply[0].toInt()) {
        case READ_DONE:
            // The type is checked because toString would turn another kind of value into text, or
            // into an empty one, and pass it off as the HTML.
            if (reply.size() == 2 && reply[1].typeId() == QMetaType::QString) {
                *text = gbk_of(reply[1].toString());
                return 0;
            }
            diagnose("%s: get_innerHTML() failed [0x%lx]", name, RESULT_FAIL);
            return -1;
        case READ_NO_DOCUMENT:
            diagnose("%s: get_Document() failed [0x%lx]", name, 0UL);
            return -1;
        case READ_NOT_FOUND:
            // Printed through "%s" because the line is plain text and not a format.
            diagnose("%s", missing);
            return -1;
        default:
            diagnose("%s: get_innerHTML() failed [0x%lx]", name, RESULT_OUT_OF_MEMORY);
            return -1;
    }
}

// The script that reads the inner HTML of `target` (a script expression for the element).
QString inner_html_script(const QString& target) {
    // The length is tested inside the page, so an overlong text is answered with a bare status and
    // is not sent over. The limit counts UTF-16 units, as JavaScript's length does. A document
    // without a body gives a null element and so ends as READ_NOT_FOUND.
    return QStringLiteral(
               "(function (limit) {"
               "  if (!document.documentElement) return [%1];"
               "  var element = %2;"
               "  if (!element) return [%3];"
               "  var html = element.innerHTML;"
               "  if (html.length > limit) return [%4];"
               "  return [%5, html];"
               "})(%6)")
        .arg(READ_NO_DOCUMENT)
        .arg(target)
        .arg(READ_NOT_FOUND)
        .arg(READ_TOO_LONG)
        .arg(READ_DONE)
        .arg(DOCUMENT_TEXT_LIMIT);
}

}  // namespace

int html_get_url(QWebEnginePage* page, char* buffer, int size) {
    if (!page) {
        diagnose("html_get_url: QueryInterface(IID_IWebBrowser2) failed [0x%lx]",
                 RESULT_NO_INTERFACE);
        return -1;
    }
    // With no room even for the terminator the buffer is left alone, and the call still counts as
    // done.
    if (size <= 0) return 0;
    std::string address = gbk_of(page->url().toString(QUrl::FullyEncoded));
    // One byte is kept for the terminator: a size of 10 leaves 9 for the address.
    size_t length = gbk_prefix_length(address.c_str(), static_cast<size_t>(size) - 1);
    memcpy(buffer, address.data(), length);
    buffer[length] = '\0';
    return 0;
}

int html_get_element_contents(QWebEnginePage* page, const char* id, std::string* text) {
    const char* name = "html_get_element_contents";
    if (!id || !*id) {
        diagnose("html_get_element_contents: Empty element ID.");
        // Set after the diagnostic, since the output calls may change errno themselves.
        errno = EINVAL;
        return -1;
    }
    if (!page) {
        diagnose("%s: QueryInterface(IID_IWebBrowser2) failed [0x%lx]", name, RESULT_NO_INTERFACE);
        return -1;
    }
    const char* missing = "main: getElementById() failed [可能 id 不存在]";
    // An overlong id is reported just like an absent element, without running a script.
    if (strlen(id) > ELEMENT_ID_MAX_BYTES) {
        diagnose("%s", missing);
        return -1;
    }
    QString element =
        QStringLiteral("document.getElementById(%1)").arg(script_literal(from_gbk(id)));
    return read_inner_html(page, inner_html_script(element), name, missing, text);
}

int html_get_body_contents(QWebEnginePage* page, std::string* text) {
    const char* name = "html_get_body_contents";
    if (!page) {
        diagnose("%s: QueryInterface(IID_IWebBrowser2) failed [0x%lx]", name, RESULT_NO_INTERFACE);
        return -1;
    }
    return read_inner_html(page, inner_html_script(QStringLiteral("document.body")), name,
                           "main: doc_iface->get_body() failed ", text);
}

void set_document_diagnostics(FILE* stream) {
    g_diagnostics = stream;
}

void set_document_script_timeout(int milliseconds) {
    // Applies to reads that start later; a wait already running keeps the timer it was started
    // with.
    g_timeout_ms = milliseconds > 0 ? milliseconds : DOCUMENT_SCRIPT_TIMEOUT_MS;
}
