// The main window on a small screen: a 1366×768 screen at a scale factor of 1.5 (911×512 in the
// window's own pixels), on a real X server with openbox, as scripts/with_window_manager.sh starts
// them with SCREEN_SIZE and QT_SCALE_FACTOR (tests/CMakeLists.txt). The window is started as the
// program starts it and must fit: the log and the list give up rows, every other control whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <vector>

#include "support/service_window_fixture.h"
#include "support/window_settles.h"
#include "ui/log_box.h"
#include "ui/window_helpers.h"

namespace {

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_small_screen";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the program, as the window-manager test keeps its own.
    static QApplication* app = [] {
        QApplication::setFont(dialog_font());
        return new QApplication(argc, argv);
    }();
    return app;
}

struct small_screen_fixture : service_window_fixture {
    QRect area;  // the screen's available area

    void SetUp() override {
        qt_app();
        ASSERT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName())
            << "run by scripts/with_window_manager.sh";
        service_window_fixture::SetUp();
        if (HasFatalFailure()) return;
        // As the program starts its window.
        set_window_size(window.get(), 753, 605, false, window->progress());
        center_window(window.get());
        window->make_resizable();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        area = window->screen()->availableGeometry();
        ASSERT_LT(area.height(), 580) << "a screen lower than the designed window";
        ASSERT_TRUE(settles([&] { return window->frameGeometry() != window->geometry(); }))
            << "the window manager frames the window";
        settles([&] { return area.contains(window->frameGeometry()); });
    }

    std::vector<QWidget*> column() {
        std::vector<QWidget*> buttons;
        for (control_id id :
             {control_id::add_items, control_id::add_category, control_id::select_all,
              control_id::invert_selection, control_id::delete_selected,
              control_id::export_addresses, control_id::clear_items})
            buttons.push_back(window->control(id));
        return buttons;
    }

    // The whole window on the screen, the controls whole and apart, the log and the list with
    // a few rows each.
    void expect_fitting() {
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.y() << " " << frame.height();
        QStatusBar* bar = window->statusBar();
        EXPECT_LE(bar->mapToGlobal(QPoint(0, bar->height() - 1)).y(), area.bottom());
        EXPECT_LE(window->minimumHeight() + frame.height() - window->height(), area.height());

        const int lines = window->log()->fontMetrics().lineSpacing();
        EXPECT_GE(window->log()->viewport()->height(), 3 * lines) << "three lines of the log";
        EXPECT_GE(window->list()->viewport()->height(), 3 * ITEM_LIST_ROW_HEIGHT);

        const int designed_y[] = {10, 45, 109, 144, 179, 214, 249};
        std::vector<QWidget*> placed = column();
        for (size_t i = 0; i < placed.size(); i++)
            EXPECT_EQ(placed[i]->geometry(), QRect(610, designed_y[i], 130, 25)) << i;
        auto* options = window->findChild<QGroupBox*>();
        EXPECT_EQ(options->size(), QSize(598, 56));
        for (control_id id : {control_id::option_properties, control_id::option_sku_images,
                              control_id::option_wireless_desc, control_id::option_remove_links}) {
            QWidget* box = window->control(id);
            const QRect inside(box->mapTo(options, QPoint(0, 0)), box->size());
            EXPECT_TRUE(options->rect().contains(inside)) << static_cast<int>(id);
        }
        QWidget* generate = window->control(control_id::generate_package);
        EXPECT_EQ(generate->size(), QSize(130, 51));
        for (QWidget* w : std::vector<QWidget*>{window->list(), options, generate,
                                                window->progress(), window->log()})
            placed.push_back(w);
        for (size_t a = 0; a < placed.size(); a++) {
            EXPECT_TRUE(window->centralWidget()->rect().contains(placed[a]->geometry())) << a;
            for (size_t b = a + 1; b < placed.size(); b++)
                EXPECT_FALSE(placed[a]->geometry().intersects(placed[b]->geometry()))
                    << a << " " << b;
        }
    }
};

TEST_F(small_screen_fixture, the_window_fits_the_screen_it_opens_on) {
    expect_fitting();
    // No lower than its smallest, which still fits.
    window->resize(window->width(), 200);
    QTest::qWait(WINDOW_SETTLE_MS / 10);
    EXPECT_GE(window->height(), window->minimumHeight());
    expect_fitting();
    // Maximised it fits as well.
    window->showMaximized();
    EXPECT_TRUE(settles([&] { return window->isMaximized(); }));
    settles([&] { return area.contains(window->frameGeometry()); });
    expect_fitting();
}

}  // namespace
