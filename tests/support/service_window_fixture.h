// The main window and its Qt front end against the reference vendor service and a real sql.db: the
// ground the dialog tests stand on. Header only, for the tests that link the Qt front end. A test
// makes its QApplication before this fixture's SetUp runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "acquire/item_loader.h"
#include "common/item_row.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "net/socket_pool.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "ui/item_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_frontend.h"

struct service_window_fixture : ::testing::Test {
    temp_dir data;
    temp_dir catalogue;
    vendor_service vendor;
    std::unique_ptr<main_window> window;
    std::unique_ptr<qt_frontend> front;
    std::vector<box_request> boxes;                 // every box shown, in order
    std::function<int(const box_request&)> answer;  // optional; else OK to OK boxes, No to others

    static void SetUpTestSuite() { socket_pool_init(); }

    // The catalogue the service starts with: by default one that lets the program start.
    virtual void write_catalogue() { catalogue.write("startup.txt", "0^^"); }
    // Settings beyond the item address, which points at the service.
    virtual void adjust_settings(app_settings&) {}

    void SetUp() override {
        item_loader_set_sleep(no_sleep);
        std::filesystem::create_directories(catalogue.file("items"));
        write_catalogue();
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        app_settings values = settings_defaults();
        values.ITEM_DATA_URL_TEMPLATE = vendor.base + "/item?r=%d&code=%s&account=%s&id=%s&n=%d";
        adjust_settings(values);
        settings_set(values);
        window = std::make_unique<main_window>();
        front = std::make_unique<qt_frontend>(window.get());
        set_app_frontend(front.get());
        ASSERT_EQ(app_store().open(data.path.c_str()), 1);
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            if (answer) return answer(request);
            return int(request.buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO);
        });
    }
    void TearDown() override {
        set_message_box_hook({});
        app_store().close();
        set_app_frontend(nullptr);
        front.reset();
        window.reset();
        item_loader_set_sleep(nullptr);
        settings_set(settings_defaults());
    }

    std::vector<std::string> listed_titles() {
        std::vector<std::string> titles;
        for (int i = 0; i < window->list()->row_total(); i++)
            titles.emplace_back(window->list()->row_at(i)->title);
        return titles;
    }

  private:
    static void no_sleep(int) {}
};
