#include "ui/page_collector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <string_view>

#include "acquire/page_limits.h"
#include "acquire/page_visit.h"
#include "ui/browser_profile.h"

namespace {

// The engine's code of a navigation that a newer one replaced (a page sending itself on while
// it loads): not a failure of the page.
constexpr int LOAD_ABORTED = -3;

QString script_literal(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Records the answers of the page's own data calls: XHR and fetch answers whose address names
// one of the calls, and the argument of a JSONP callback named in such a script's address
// ("callback=NAME"), wrapped when the script is inserted (or when the callback is set later).
// It runs in the page's own script world, where the page's calls are made. The answers are
// taken by window.__baobeiPage.state(FROM); loadDesc(URL) loads a description script the way
// the page's own script tags load one, and keeps `var desc=...;`.
QString recorder_script() {
    QJsonArray calls;
    for (const char* call : PAGE_DATA_CALLS) calls.append(QString::fromLatin1(call));
    const QString names = QString::fromUtf8(QJsonDocument(calls).toJson(QJsonDocument::Compact));
    return QStringLiteral(R"JS((function () {
  'use strict';
  if (window.__baobeiPage) return;
  var calls = %1, most = %2, longest = %3, message = '%4';
  var answers = [], descFailed = false, stringify = JSON.stringify, log = console.log;
  function wanted(url) {
    url = String(url || '');
    for (var i = 0; i < calls.length; i++) if (url.indexOf(calls[i]) >= 0) return true;
    return false;
  }
  function tell() { try { log.call(console, message); } catch (e) {} }
  function keep(text) {
    if (typeof text !== 'string' || answers.length >= most || text.length > longest) return;
    answers.push(text);
    tell();
  }
  var xhr = window.XMLHttpRequest && XMLHttpRequest.prototype;
  if (xhr) {
    var open = xhr.open, send = xhr.send;
    xhr.open = function (method, url) { this.__baobeiUrl = url; return open.apply(this, arguments); };
    xhr.send = function () {
      var request = this;
      if (wanted(request.__baobeiUrl)) request.addEventListener('load', function () {
        try {
          var type = request.responseType;
          keep(type === '' || type === 'text' ? request.responseText : stringify(request.response));
        } catch (e) {}
      });
      return send.apply(this, arguments);
    };
  }
  if (window.fetch) {
    var fetch = window.fetch;
    window.fetch = function (input) {
      var url = typeof input === 'string' ? input : input && input.url;
      var promise = fetch.apply(this, arguments);
      if (wanted(url)) promise.then(function (response) {
        response.clone().text().then(keep, function () {});
      }, function () {});
      return promise;
    };
  }
  function wrap(fn) {
    if (typeof fn !== 'function' || fn.__baobeiWrapped) return fn;
    var wrapped = function (answer) {
      try { keep(stringify(answer)); } catch (e) {}
      return fn.apply(this, arguments);
    };
    wrapped.__baobeiWrapped = true;
    return wrapped;
  }
  function watch(node) {
    if (!node || node.tagName !== 'SCRIPT' || node.__baobeiSeen) return;
    var src = node.src;
    if (!src || !wanted(src)) return;
    node.__baobeiSeen = true;
    var found = /[?&](?:callback|jsonpCallback|cb)=([A-Za-z_$][\w$]*)/.exec(src);
    if (!found) return;
    var name = found[1], now = window[name];
    if (typeof now === 'function') { window[name] = wrap(now); return; }
    try {
      var held;
      Object.defineProperty(window, name, {configurable: true, enumerable: true,
        get: function () { return held; }, set: function (value) { held = wrap(value); }});
    } catch (e) {}
  }
  ['appendChild', 'insertBefore'].forEach(function (method) {
    var original = Node.prototype[method];
    Node.prototype[method] = function (node) { watch(node); return original.apply(this, arguments); };
  });
  new MutationObserver(function (records) {
    records.forEach(function (record) { record.addedNodes.forEach(watch); });
  }).observe(document, {childList: true, subtree: true});
  Object.defineProperty(window, '__baobeiPage', {value: {
    state: function (from) { return {answers: answers.slice(from), descFailed: descFailed}; },
    loadDesc: function (url) {
      var script = document.createElement('script');
      window.desc = undefined;
      script.onload = function () {
        if (typeof window.desc === 'string') keep('var desc=' + stringify(window.desc) + ';');
        else { descFailed = true; tell(); }
      };
      script.onerror = function () { descFailed = true; tell(); };
      script.src = url;
      (document.head || document.documentElement).appendChild(script);
    }
  }});
})();)JS")
        .arg(names)
        .arg(PAGE_VISIT_ANSWERS_MAX)
        .arg(static_cast<qulonglong>(PAGE_TEXT_MAX_BYTES))
        .arg(QLatin1String(PAGE_ANSWER_MESSAGE));
}

const char* const HTML_SCRIPT =
    "document.documentElement ? document.documentElement.outerHTML : ''";

std::string utf8_of(const QVariant& value) {
    return value.toString().toUtf8().toStdString();
}

}  // namespace

// A page nobody sees: its boxes are dismissed, its new windows not opened, and the recorder's
// word reaches the collector.
class page_collector::recorder_page : public QWebEnginePage {
  public:
    recorder_page(page_collector* owner)
        : QWebEnginePage(browser_profile(), owner), owner_(owner) {}

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message == QLatin1String(PAGE_ANSWER_MESSAGE)) owner_->page_answer();
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }

  private:
    page_collector* owner_;
};

page_collector::page_collector(QObject* parent) : QObject(parent) {
    page_ = new recorder_page(this);
    page_->setAudioMuted(true);
    QWebEngineScript script;
    script.setName(QStringLiteral("page-answers"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(recorder_script());
    page_->scripts().insert(script);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { timed_out(); });
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                    // A new document: what the old one recorded went with it.
                    generation_++;
                    reset_document();
                } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                    load_finished(true);
                } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                           info.errorCode() != LOAD_ABORTED) {
                    load_finished(false);
                }
            });
}

void page_collector::reset_document() {
    html_.clear();
    html_read_ = false;
    answers_.clear();
    taken_ = 0;
    asking_ = ask_again_ = false;
    desc_asked_ = desc_failed_ = had_item_ = false;
}

page_collector::~page_collector() {
    // The page goes first, while what its signals reach is still whole.
    done_ = nullptr;
    disconnect(page_, nullptr, this, nullptr);
    delete page_;
}

void page_collector::start(const std::string& id, const std::string& address,
                           const page_visit_limits& limits, std::function<void(page_visit)> done) {
    generation_++;
    id_ = id;
    limits_ = limits;
    done_ = std::move(done);
    reset_document();
    timeout_.start(limits.timeout_ms);
    page_->setUrl(QUrl(QString::fromStdString(address)));
}

void page_collector::load_finished(bool ok) {
    if (!done_) return;
    const std::string address = page_->url().toString(QUrl::FullyEncoded).toStdString();
    const visited_page kind = classify_visited_page(address, id_, limits_.security_prefix);
    if (kind == visited_page::blank) return;
    if (kind == visited_page::user) {
        page_visit visit;
        visit.result = page_visit::end::user_needed;
        visit.address = address;
        finish(std::move(visit));
        return;
    }
    if (!ok) {
        page_visit visit;
        visit.address = address;
        visit.error = "网页加载失败";
        finish(std::move(visit));
        return;
    }
    const int generation = generation_;
    page_->runJavaScript(QString::fromLatin1(HTML_SCRIPT), QWebEngineScript::ApplicationWorld,
                         [this, generation](const QVariant& value) {
                             if (generation != generation_ || !done_) return;
                             html_ = utf8_of(value);
                             html_read_ = true;
                             page_answer();
                         });
}

void page_collector::page_answer() {
    if (!done_) return;
    // One question at a time: answers kept meanwhile are asked for when it is answered.
    if (asking_) {
        ask_again_ = true;
        return;
    }
    asking_ = true;
    ask_again_ = false;
    const int generation = generation_;
    const QString source =
        QStringLiteral("window.__baobeiPage ? window.__baobeiPage.state(%1) : null").arg(taken_);
    page_->runJavaScript(source, QWebEngineScript::MainWorld,
                         [this, generation](const QVariant& value) {
                             if (generation != generation_ || !done_) return;
                             asking_ = false;
                             take_answers(value.toMap());
                             check();
                             if (ask_again_) page_answer();
                         });
}

void page_collector::take_answers(const QVariantMap& state) {
    for (const QVariant& answer : state.value(QStringLiteral("answers")).toList()) {
        taken_++;
        if (answers_.size() >= PAGE_VISIT_ANSWERS_MAX) continue;
        std::string text = utf8_of(answer);
        if (text.size() <= PAGE_TEXT_MAX_BYTES) answers_.push_back(std::move(text));
    }
    desc_failed_ = desc_failed_ || state.value(QStringLiteral("descFailed")).toBool();
}

void page_collector::check() {
    if (!done_ || !html_read_) return;
    std::vector<std::string_view> texts = {html_};
    for (const std::string& answer : answers_) texts.emplace_back(answer);
    const page_visit_state state = page_visit_state_of(texts);
    had_item_ = state.item;
    if (page_visit_complete(state, desc_failed_)) {
        page_visit visit;
        visit.result = page_visit::end::collected;
        visit.address = page_->url().toString(QUrl::FullyEncoded).toStdString();
        visit.texts.push_back(std::move(html_));
        for (std::string& answer : answers_) visit.texts.push_back(std::move(answer));
        finish(std::move(visit));
        return;
    }
    if (state.item && !state.desc && !state.desc_url.empty() && !desc_asked_) {
        desc_asked_ = true;
        page_->runJavaScript(
            QStringLiteral("window.__baobeiPage && window.__baobeiPage.loadDesc(%1)")
                .arg(script_literal(QString::fromStdString(state.desc_url))),
            QWebEngineScript::MainWorld);
    }
}

void page_collector::timed_out() {
    if (!done_) return;
    page_visit visit;
    visit.address = page_->url().toString(QUrl::FullyEncoded).toStdString();
    if (had_item_) {
        // The item came without its description: the record says what it lacks.
        visit.result = page_visit::end::collected;
        visit.texts.push_back(std::move(html_));
        for (std::string& answer : answers_) visit.texts.push_back(std::move(answer));
    } else {
        visit.error = "在 " + std::to_string(limits_.timeout_ms) + " 毫秒内没有读到宝贝数据";
    }
    finish(std::move(visit));
}

void page_collector::finish(page_visit visit) {
    timeout_.stop();
    generation_++;
    std::function<void(page_visit)> done = std::move(done_);
    done_ = nullptr;
    // The page stays until the next visit: a blank page asked for now can swallow the next
    // visit's address, which the engine then never loads. What the old page still records is
    // dropped with its document when the next one starts loading.
    // Out of the engine's signal: the one who hears it may start the next visit or wait.
    QTimer::singleShot(0, this,
                       [done, visit = std::move(visit)]() mutable { done(std::move(visit)); });
}
