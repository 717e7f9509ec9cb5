// For a test program that starts the browser engine: the engine is torn down after the last
// test (end_web_engine), as the programs tear it down before they end. Register it once:
//   const auto* const engine = ::testing::AddGlobalTestEnvironment(new web_engine_environment);
// Only programs with the Qt front end include this header.
#pragma once

#include <gtest/gtest.h>

#include "ui/browser_profile.h"

struct web_engine_environment : ::testing::Environment {
    void TearDown() override { end_web_engine(); }
};
