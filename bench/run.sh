#!/usr/bin/env bash
# Builds and runs every benchmark program (bench/bench_*.cpp). Usage: bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
targets=()
for src in bench/bench_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j2 --target "${targets[@]}"
for name in "${targets[@]}"; do
  # The export needs a service and pictures: bench/export_bench.sh runs it.
  [ "$name" = bench_export ] && continue
  echo "== $name"
  "$build/bench/$name"
done
