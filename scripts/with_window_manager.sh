#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a window manager (openbox), then ends both.
# Usage: scripts/with_window_manager.sh COMMAND [ARGS...]
# Exits 77 with a message when one of the tools is missing (scripts/setup.sh installs them).
set -euo pipefail
screen_size=${SCREEN_SIZE:-1024x768x24}
for tool in Xvfb openbox xprop xdotool wmctrl; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (bash scripts/setup.sh installs it)" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/baobei-x11.XXXXXX")
xvfb_pid= wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe once it accepts connections.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "$screen_size" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
if ! read -r -t 20 display <&"$display_fd" || [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
exec {display_fd}<&-
export DISPLAY=":$display"

# openbox announces itself on the root window (_NET_SUPPORTING_WM_CHECK) once it manages.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
    kill -0 "$wm_pid" 2>/dev/null || { echo "openbox ended:" >&2; cat "$work/openbox.log" >&2; exit 1; }
    sleep 0.1
done
unset QT_QPA_PLATFORM
"$@"
