#!/usr/bin/env bash
# Starts the desktop program under Xvfb against the reference service and saves a PNG of the
# screen. Usage: scripts/screenshot.sh [OUT.png] [SECONDS]
#   SHOW_QUESTION=1 keeps the desktop shortcut question on screen.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshot.png}")
wait_seconds=${2:-4}
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target baobei-copy baobei-vendor >/dev/null
source scripts/vendor.sh
trap stop_vendor EXIT
start_vendor "$PWD/demo/catalogue"

# A throw-away home and data folder, so the picture never depends on this machine's files.
export HOME="$vendor_tmp/home" BAOBEI_DATA_DIR="$vendor_tmp/data"
mkdir -p "$HOME/Desktop" "$BAOBEI_DATA_DIR"
[ "${SHOW_QUESTION:-0}" = 1 ] || : >"$BAOBEI_DATA_DIR/no_shortcut.txt"

cat >"$vendor_tmp/shot.sh" <<SHOT
"$build/baobei-copy" &
app=\$!
sleep $wait_seconds
import -window root "$out"
kill \$app 2>/dev/null || true
SHOT
xvfb-run -a -s "-screen 0 1024x768x24" bash "$vendor_tmp/shot.sh"
echo "saved $out"
