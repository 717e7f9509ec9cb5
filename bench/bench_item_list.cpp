// The main window's item list with 1,000 items (offscreen): filling it, sorting by each column
// both ways, filtering, and scrolling through it page by page, each with the repaint it causes.
// Usage: bench_item_list [items]   (default 1000)
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/item_list.h"
#include "model/list_filter.h"
#include "ui/item_list_view.h"
#include "ui/main_window.h"
#include "ui/qt_ports.h"
#include "util/gbk.h"
#include "workspace/workspace.h"

namespace {

constexpr int DEFAULT_ITEMS = 1000;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Titles of mixed Chinese and Latin text, prices of several magnitudes, some no number.
void fill(item_list& list, int items) {
    const std::string words[] = {gbk_from_utf8("新款连衣裙"), gbk_from_utf8("纯棉T恤"),
                                 gbk_from_utf8("牛仔裤 Slim"), gbk_from_utf8("运动鞋 Air")};
    std::vector<list_item> rows;
    for (int i = 0; i < items; i++) {
        // The product is reduced modulo items before the addition, so ids come out of order yet
        // stay distinct as long as items and the prime 7919 share no factor. With 1000 items, rows
        // 0, 1 and 2 end in 000, 919 and 838.
        const std::string id = std::to_string(600000000000LL + i * 7919 % items);
        // Row 33 becomes words[1] followed by 33 * 31 % 997 = 26. Every fourth row takes words[1],
        // the one word with T恤 in it, which the filter step in main looks for.
        const std::string title = words[i % 4] + " " + std::to_string(i * 31 % 997);
        // Row 149 gets 1043 % 1000 and 49, so 43.49. Row 5 gets 35.5, as the part after the point
        // is not padded. Rows 0, 50, 100 and so on get abc.
        const std::string price =
            i % 50 == 0 ? "abc" : std::to_string(i * 7 % 1000) + "." + std::to_string(i % 100);
        rows.push_back(make_list_item(id.c_str(), title.c_str(), price.c_str()));
    }
    list.append(std::move(rows));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this has to come first. A value
    // already in the environment is kept.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int items = argc > 1 ? atoi(argv[1]) : DEFAULT_ITEMS;
    QApplication app(argc, argv);
    app_settings values = settings_defaults();
    values.price_factor = "1.2";  // the export price column has something to sort
    settings_set(values);
    qt_ports to_user;
    workspace space(to_user.all());
    export_settings chosen;
    // The answer is the number of settings refused: none may be.
    if (export_settings_from(settings(), &chosen, nullptr) != 0) return 1;
    space.list().set_rules(chosen.rules);
    main_window window(space, to_user);
    window.show();
    // Handles the events queued by show(), so that they are not counted in the fill time.
    QApplication::processEvents();
    item_list_view* list = window.list();

    auto start = std::chrono::steady_clock::now();
    fill(space.list(), items);
    list->catch_up();
    // repaint() paints before it returns. update() would leave the paint to an event loop, which
    // main does not run, and the time would miss it.
    list->viewport()->repaint();
    printf("fill %d items: %.1f ms\n", items, ms_since(start));

    const std::pair<list_column, const char*> columns[] = {
        {list_column::title, "title"},
        {list_column::price, "price"},
        {list_column::export_price, "export price"}};
    for (const auto& [column, name] : columns) {
        // The list keeps its state between steps: the reversed sort starts from rows just sorted
        // by the same column, and the filter later meets rows in descending export price order.
        for (bool descending : {false, true}) {
            start = std::chrono::steady_clock::now();
            space.list().sort(column, descending);
            list->catch_up();
            list->viewport()->repaint();
            printf("sort by %s%s: %.1f ms\n", name, descending ? ", reversed" : "",
                   ms_since(start));
        }
    }

    start = std::chrono::steady_clock::now();
    space.list().set_filter(title_filter_from("T恤"));
    list->catch_up();
    list->viewport()->repaint();
    printf("filter (%d of %d shown): %.1f ms\n", list->shown_total(), items, ms_since(start));
    start = std::chrono::steady_clock::now();
    space.list().set_filter(title_filter_from(""));
    list->catch_up();
    list->viewport()->repaint();
    printf("filter cleared: %.1f ms\n", ms_since(start));

    QScrollBar* bar = list->verticalScrollBar();
    // A step of 0 would keep the scroll loop below from ending, hence at least 1.
    const int page = bar->pageStep() > 0 ? bar->pageStep() : 1;
    int pages = 0;
    double slowest = 0;
    start = std::chrono::steady_clock::now();
    // Counts the starting position as a page, so a list that fits the window still gives one. With
    // a maximum of 95 and a page of 10 the last stop is 90.
    for (int at = bar->minimum(); at <= bar->maximum(); at += page, pages++) {
        const auto one = std::chrono::steady_clock::now();
        bar->setValue(at);
        list->viewport()->repaint();
        const double took = ms_since(one);
        if (took > slowest) slowest = took;
    }
    const double all = ms_since(start);
    printf("scroll %d pages: %.1f ms, %.2f ms a page, slowest %.2f ms\n", pages, all,
           pages ? all / pages : 0.0, slowest);
    return 0;
}
