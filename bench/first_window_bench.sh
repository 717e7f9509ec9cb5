#!/usr/bin/env bash
# The desktop program's first window and idle memory against a plain Qt Widgets window
# (bench_first_window), on the offscreen platform and under Xvfb (a display without a window
# manager). Usage: bench/first_window_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_first_window >/dev/null
echo "== offscreen"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$build/bench/bench_first_window"
echo "== under Xvfb"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_first_window"
