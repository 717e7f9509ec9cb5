#!/usr/bin/env bash
# Sets up, builds and runs the desktop program against the reference vendor service and its
# demo catalogue on 127.0.0.1. The service stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target baobei-copy baobei-vendor
source scripts/vendor.sh
trap stop_vendor EXIT
start_vendor "$PWD/demo/catalogue"
allow_browser_as_root
echo "reference vendor service: $vendor_base"

status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$build/baobei-copy" || status=$?
else
    echo "no display found: running under Xvfb, where the window cannot be seen" \
         "(scripts/screenshot.sh takes a picture of it)" >&2
    xvfb-run -a "$build/baobei-copy" || status=$?
fi
exit "$status"
