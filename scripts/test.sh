#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh [ctest arguments]             the normal build (build/)
#   scripts/test.sh --sanitize [ctest arguments]  under AddressSanitizer and UBSan (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bash scripts/setup.sh
build=${BUILD_DIR:-build}
flags=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build=${BUILD_DIR:-build-sanitize}
    flags=(-DBAOBEI_SANITIZE=ON)
    # The font library keeps caches for the process's life: its leaks are not ours.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
# Every fuzzing harness still builds and its seed corpus replays without a fault.
cd "$top"
bash fuzz/run.sh --replay
