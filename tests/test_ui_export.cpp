// The export as the main window runs it on the offscreen platform: the package follows the list
// as the seller sees it, the status bar and the progress bar show how far it has got, and closing
// the window during it keeps the window's place as a plain close does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bounded_wait.h"
#include "support/export_fixture.h"
#include "support/service_window_fixture.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"

namespace {

constexpr int POLL_MS = 5;

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_export";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

struct export_window_fixture : service_window_fixture {
    temp_dir home;  // the settings folder: remembered dialog folders, the window's place
    temp_dir out;
    QString pace_at_end;  // the status bar's pace as the end box opened
    int bar_maximum_at_end = -1;

    void SetUp() override {
        qt_app();
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        service_window_fixture::SetUp();
        if (HasFatalFailure()) return;
        answer = [this](const box_request& request) {
            if (request.title == QStringLiteral("完成") ||
                request.title == QStringLiteral("提示")) {
                pace_at_end = window->status_text(STATUS_PART_PACE);
                bar_maximum_at_end = window->progress()->maximum();
            }
            return int(request.buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO);
        };
        window->show();
    }
    void TearDown() override {
        service_window_fixture::TearDown();
        unsetenv("XDG_CONFIG_HOME");
    }

    // An item in sql.db and in the list.
    void item(const std::string& id, const std::string& title, const std::string& price,
              const std::string& picture = "") {
        std::string error;
        ASSERT_EQ(put_cache_row(data.path,
                                {{"num_id", id},
                                 {"title", title},
                                 {"price", price},
                                 {"cid", "1"},
                                 {"num", "1"},
                                 {"picture", picture}},
                                &error),
                  1)
            << error;
        add_row(id, gbk(title.c_str()), price);
    }

    // Runs `start` (a command that starts the export) with the save dialog answered `path`,
    // and `while_running` once it runs; returns once the export has ended and the window has
    // heard of it (and, closed, asked for the program's end).
    void export_to(const std::string& path, const std::function<void()>& start,
                   const std::function<void()>& while_running = {}) {
        QTimer poll;
        poll.setInterval(POLL_MS);
        bool typed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || typed) return;
            typed = true;
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(path));
            QTimer::singleShot(
                0, dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                &QPushButton::click);
        });
        poll.start();
        start();
        if (while_running) {
            ASSERT_TRUE(wait_until(
                [&] {
                    QCoreApplication::processEvents();
                    return space->phase() == export_phase::running;
                },
                "the export to run"));
            while_running();
        }
        ASSERT_TRUE(wait_until(
            [&] {
                QCoreApplication::processEvents();
                return typed && space->phase() == export_phase::idle &&
                       (window->control(control_id::generate_package)->isEnabled() ||
                        !exit_codes.empty());
            },
            "the export to end"));
    }

    // The titles of the package's lines, in file order (UTF-8).
    std::vector<std::string> titles(const std::string& path) {
        std::vector<std::string> found;
        const std::string bytes = file_bytes(path);
        if (bytes.size() < 2) return found;
        const std::vector<std::string> lines = split_all(ucs2_to_utf8(bytes.substr(2)), '\n');
        for (size_t i = 3; i + 1 < lines.size(); i++) {
            const std::string title = split_all(lines[i], '\t').front();
            found.push_back(title.substr(1, title.size() - 2));  // unquoted
        }
        return found;
    }
    void click_head(int column) {
        QHeaderView* head = window->list()->horizontalHeader();
        QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(head->sectionViewportPosition(column) + 5, 5));
    }
    void select_rows(const std::vector<int>& rows) {
        window->list()->clearSelection();
        for (int r : rows)
            window->list()->selectionModel()->select(
                window->list()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Sorted by price, filtered, a few rows chosen out of order: each package follows the list.
TEST_F(export_window_fixture, the_package_follows_the_list_as_the_seller_sees_it) {
    item("1001", "甲 599", "599");
    item("1002", "乙 59", "59");
    item("1003", "丙 158", "158");
    item("1004", "丁 80", "80");
    click_head(1);
    ASSERT_EQ(listed_titles(),
              (std::vector<std::string>{gbk("乙 59"), gbk("丁 80"), gbk("丙 158"), gbk("甲 599")}));
    const std::string sorted = out.file("sorted.csv");
    export_to(sorted, [&] { window->control(control_id::generate_package)->click(); });
    EXPECT_EQ(titles(sorted), (std::vector<std::string>{"乙 59", "丁 80", "丙 158", "甲 599"}));
    // The pace stood in the status bar while the package was written; the bar counted items.
    EXPECT_TRUE(pace_at_end.startsWith(QStringLiteral("正在导出 4 / 4")))
        << pace_at_end.toStdString();
    EXPECT_EQ(bar_maximum_at_end, 4 * 100);
    EXPECT_EQ(window->status_text(STATUS_PART_PACE), QString());
    EXPECT_EQ(window->progress()->value(), 0);

    click_head(1);  // the other way round
    window->show_filter();
    window->filter_box()->setText(QStringLiteral("5"));  // 59, 158, 599
    const std::string filtered = out.file("filtered.csv");
    export_to(filtered, [&] { window->control(control_id::generate_package)->click(); });
    EXPECT_EQ(titles(filtered), (std::vector<std::string>{"甲 599", "丙 158", "乙 59"}));

    window->hide_filter();
    select_rows({3, 0, 2});  // chosen from the bottom up
    const std::string chosen = out.file("chosen.csv");
    export_to(chosen, [&] { window->export_selected(); });
    EXPECT_EQ(titles(chosen), (std::vector<std::string>{"甲 599", "丁 80", "乙 59"}));
}

// Closed during an export, running or paused, and the question answered either way: once the
// export has ended, the window's size and place are kept as a plain close keeps them.
TEST_F(export_window_fixture, closing_during_an_export_keeps_the_window_place) {
    vendor_service slow;  // every picture takes a while: the export is still running
    catalogue.write("www/img/a.gif", small_picture_bytes());
    ASSERT_EQ(slow.start(catalogue.path, {"--delay-ms", "200"}), 1);
    for (const char* id : {"1001", "1002", "1003"})
        item(id, std::string("宝贝 ") + id, "9.90", slow.base + "/img/a.gif;");
    struct close_case {
        bool paused;
        int given;  // the answer to the stop question
    };
    const close_case cases[] = {
        {false, ANSWER_YES}, {false, ANSWER_NO}, {true, ANSWER_YES}, {true, ANSWER_NO}};
    int shift = 0;
    for (const close_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << " " << c.given);
        exit_codes.clear();
        window = std::make_unique<main_window>(*space, *front);  // a start of the program
        front->set_main_window(window.get());
        window->update_main_controls();
        set_window_size(window.get(), 753, 605, false, window->progress());
        window->make_resizable();
        window->show();
        shift += 10;  // each case its own place
        window->resize(window->size() + QSize(shift, 70));
        window->move(shift, 30);
        const QRect place = window->geometry();

        bool asked = false;
        answer = [&](const box_request& request) {
            if (request.buttons == box_buttons::yes_no_cancel) {
                asked = true;
                return c.given;
            }
            return int(request.buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO);
        };
        export_to(
            out.file("closed" + std::to_string(shift) + ".csv"),
            [&] { window->control(control_id::generate_package)->click(); },
            [&] {
                if (c.paused) window->control(control_id::pause)->click();
                window->close();
            });
        EXPECT_TRUE(asked);
        ASSERT_EQ(exit_codes, std::vector<int>{0});

        main_window next(*space, *front);  // the next start
        set_window_size(&next, 753, 605, false, next.progress());
        next.make_resizable();
        ASSERT_TRUE(restore_window_place(&next));
        EXPECT_EQ(next.geometry(), place);
    }
}

}  // namespace
