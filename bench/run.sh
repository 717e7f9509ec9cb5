#!/usr/bin/env bash
# Builds and runs every benchmark program (bench/bench_*.cpp). Usage: bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
targets=()
for src in bench/bench_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j2 --target "${targets[@]}" baobei-vendor
for name in "${targets[@]}"; do
  case "$name" in
    # The export needs a service and pictures: bench/export_bench.sh runs it.
    bench_export) continue ;;
    # The floor of bench_first_window, started by it.
    bench_plain_window) continue ;;
  esac
  echo "== $name"
  if [ "$name" = bench_first_window ]; then
    # The offscreen platform here; bench/first_window_bench.sh adds a display (Xvfb).
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$build/bench/$name"
  else
    "$build/bench/$name"
  fi
done
