// For a test program that starts the browser engine: the engine is torn down after the last
// test (end_web_engine), as the programs tear it down before they end. Register it once:
//   const auto* const engine = ::testing::AddGlobalTestEnvironment(new web_engine_environment);
// Only programs with the Qt front end include this header.
// web_engine_app makes the program's application object.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "ui/browser_profile.h"

struct web_engine_environment : ::testing::Environment {
    void TearDown() override { end_web_engine(); }
};

// The application object of a test program that starts the browser engine, made at the first
// call (`name` is its program name): offscreen, with the browser profile in a data folder of this
// run, never in the build folder.
inline QApplication* web_engine_app(const char* name) {
    static temp_dir* folder = new temp_dir();
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    static QApplication* app = [] {
        setenv("BAOBEI_DATA_DIR", folder->path.c_str(), 1);
        prepare_web_engine(true);
        return new QApplication(argc, argv);
    }();
    return app;
}
