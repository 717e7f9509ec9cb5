// The wait of the tests on an X server with a window manager, whose acts (framing, moving,
// maximising a window) come when they come. Header only, for the tests that link Qt.
#pragma once

#include <QTest>
#include <functional>

// The longest wait for the window manager to act, and how often it is looked at.
inline constexpr int WINDOW_SETTLE_MS = 3000;
inline constexpr int WINDOW_POLL_MS = 20;

// Lets events flow until `done` or WINDOW_SETTLE_MS; returns `done()`.
inline bool settles(const std::function<bool()>& done) {
    for (int waited = 0; waited < WINDOW_SETTLE_MS && !done(); waited += WINDOW_POLL_MS)
        QTest::qWait(WINDOW_POLL_MS);
    return done();
}
