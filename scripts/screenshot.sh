#!/usr/bin/env bash
# Starts the desktop program under Xvfb with a window manager (openbox) against the reference
# service, brings it to a scene with the mouse and keyboard (xdotool), and saves a PNG of the
# screen. Usage: scripts/screenshot.sh [OUT.png] [SECONDS] [SCENE]
#   SCENE: main (the main window, the default), add-items (the Add Items dialog over it),
#          save-dialog (items added, then the address list's save dialog),
#          overwrite (the save dialog's question before replacing a file),
#          browser-login (the login option ticked, the demo category written by script asked
#          for: the browser window on the demo login page over the Add Category dialog),
#          browser-harvest (then logged in and the window closed: the harvested list).
#   SHOW_QUESTION=1 keeps the desktop shortcut question on screen.
# For a dialog it prints the dialog's WM_TRANSIENT_FOR beside the main window's id.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshot.png}")
wait_seconds=${2:-4}
scene=${3:-main}
case "$scene" in
    main | add-items | save-dialog | overwrite | browser-login | browser-harvest) ;;
    *) echo "unknown scene: $scene" >&2; exit 2 ;;
esac
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target baobei-copy baobei-vendor >/dev/null
source scripts/vendor.sh
trap stop_vendor EXIT
start_vendor "$PWD/demo/catalogue"
allow_browser_as_root

# A throw-away home and data folder, so the picture never depends on this machine's files.
export HOME="$vendor_tmp/home" BAOBEI_DATA_DIR="$vendor_tmp/data"
unset XDG_CONFIG_HOME
mkdir -p "$HOME/Desktop" "$HOME/Documents" "$BAOBEI_DATA_DIR"
[ "${SHOW_QUESTION:-0}" = 1 ] || : >"$BAOBEI_DATA_DIR/no_shortcut.txt"
: >"$HOME/Documents/addresses.txt"

cat >"$vendor_tmp/shot.sh" <<SHOT
set -u
# Client coordinates of the controls (the menu bar is above the controls' area).
menu_bar=24
click() { xdotool mousemove --window "\$1" "\$2" "\$3" click 1; sleep 0.5; }
find_window() {
    for _ in \$(seq 50); do
        id=\$(xdotool search --onlyvisible --name "\$1" 2>/dev/null | head -n1)
        [ -n "\$id" ] && { echo "\$id"; return 0; }
        sleep 0.1
    done
    echo "no window named \$1" >&2
    return 1
}
report_transient() {
    printf 'main window: 0x%x\n' "\$main"
    xprop -id "\$1" WM_TRANSIENT_FOR _NET_WM_STATE
}

"$build/baobei-copy" &
app=\$!
sleep $wait_seconds
main=\$(find_window '澜星淘宝宝贝复制工具')
case "$scene" in browser-*)
    click "\$main" 675 \$((menu_bar + 57))                 # 添加宝贝分类
    dialog=\$(find_window '^添加宝贝分类\$')
    click "\$dialog" 274 23                                # the address box
    xdotool type --window "\$dialog" --delay 5 "$vendor_base/shop/category-501.htm?spm=demo"
    click "\$dialog" 22 356                                # the login check box
    click "\$dialog" 515 22                                # 批量获取宝贝地址
    notice=\$(find_window '^提示\$')
    xdotool key --window "\$notice" Return
    browser=\$(find_window '登录完成后请你关闭当前窗口')
    sleep 2
    xdotool getwindowname "\$browser"
    if [ "$scene" = browser-harvest ]; then
        click "\$browser" 277 146                           # the account box of the demo login
        xdotool key Return                                  # 登录 (the page takes real keys only)
        sleep 1
        wmctrl -i -c "\$browser"                           # the close box
        sleep 3
        report_transient "\$dialog"
    else
        report_transient "\$browser"
    fi
    ;;
esac
if [ "$scene" != main ] && [ "${scene#browser-}" = "$scene" ]; then
    click "\$main" 675 \$((menu_bar + 22))                 # 添加宝贝
    dialog=\$(find_window '^添加宝贝\$')
    if [ "$scene" != add-items ]; then
        xdotool type --window "\$dialog" --delay 5 \
            'http://item.taobao.com/item.htm?id=608112340101 http://item.taobao.com/item.htm?id=608112340102'
        click "\$dialog" 274 230                           # 添加到宝贝列表
        sleep 2
        click "\$main" 675 \$((menu_bar + 226))            # 导出宝贝地址
        dialog=\$(find_window '宝贝地址保存到')
        if [ "$scene" = overwrite ]; then
            xdotool type --window "\$dialog" addresses
            xdotool key --window "\$dialog" Return
            sleep 1
        fi
    fi
    report_transient "\$dialog"
fi
import -window root "$out"
kill \$app 2>/dev/null || true
SHOT
SCREEN_SIZE=1024x768x24 bash scripts/with_window_manager.sh bash "$vendor_tmp/shot.sh"
echo "saved $out"
