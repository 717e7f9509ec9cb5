// The main window and its Qt ports against the reference vendor service and a real sql.db: the
// ground the dialog tests stand on. Header only, for the tests that link the Qt front end. A test
// makes its QApplication before this fixture's SetUp runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "net/socket_pool.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "ui/item_list_view.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_ports.h"
#include "workspace/workspace.h"

struct service_window_fixture : ::testing::Test {
    temp_dir data;
    temp_dir catalogue;
    vendor_service vendor;
    std::unique_ptr<qt_ports> front;
    std::unique_ptr<workspace> space;
    std::unique_ptr<main_window> window;
    std::vector<box_request> boxes;                 // every box shown, in order
    std::vector<int> exit_codes;                    // ends of the program asked for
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
        front = std::make_unique<qt_ports>();
        space = std::make_unique<workspace>(front->all());
        route_log_lines(front.get());
        ASSERT_EQ(space->items().open(data.path.c_str()), 1);
        window = std::make_unique<main_window>(*space, *front);
        front->set_main_window(window.get());
        set_end_program_hook([this](int code) { exit_codes.push_back(code); });
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            if (answer) return answer(request);
            return int(request.buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO);
        });
    }
    void TearDown() override {
        set_message_box_hook({});
        set_end_program_hook({});
        route_log_lines(nullptr);
        window.reset();
        space.reset();
        front.reset();
        item_loader_set_sleep(nullptr);
        settings_set(settings_defaults());
    }

    // A row added to the list, as a load adds one, and shown.
    void add_row(const std::string& id, const std::string& title = "",
                 const std::string& price = "") {
        space->list().append(make_list_item(id, title, price));
        window->list()->catch_up();
    }
    void clear_rows() {
        (void)space->list().clear();
        window->list()->catch_up();
    }

    std::vector<std::string> listed_titles() {
        std::vector<std::string> titles;
        for (int i = 0; i < window->list()->row_total(); i++)
            titles.push_back(window->list()->row_at(i).title);
        return titles;
    }

  private:
    static void no_sleep(int) {}
};
