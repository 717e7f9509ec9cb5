#!/usr/bin/env bash
# Times the HTTP client against curl on a loopback keep-alive server and prints the ratios
# (goal: within 1.1x of curl's wall time). Usage: bench/http_vs_curl.sh [gets] [images]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
command -v curl >/dev/null || { echo "curl is missing: run scripts/setup.sh" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_http
"$build/bench/bench_http" "$@"
