# Sourced by run.sh and screenshot.sh: starts the reference vendor service with a catalogue and,
# when it cannot have the compiled-in port, points the program at it with a settings file.
# Needs $build. Sets $vendor_pid, $vendor_base and $vendor_tmp; stop_vendor ends it.

default_port=8765

# A settings file that addresses every vendor page and request at $1.
write_vendor_settings() {
    local base=$1 file=$2
    cat >"$file" <<SETTINGS
# Written by scripts/vendor.sh: the reference service runs on another port.
STARTUP_URL_TEMPLATE = $base/startup?v=%0.1f&code=%s&account=%s
ITEM_DATA_URL_TEMPLATE = $base/item?r=%d&code=%s&account=%s&id=%s&n=%d
harvest_rules_address = $base/rules?v=%0.1f&code=%s&account=%s
REDIRECT_PAGE = $base/r.asp
UNPACK_HELP_PAGE = $base/help/unpack.html
WEB_SITE = $base/index.html
HELP_PAGE = $base/help/index.html
DOWNLOAD_PAGE = $base/download.html
SETTINGS
}

# Starts the service on port $2 and waits for its first line; returns 1 when it did not come.
try_vendor() {
    local catalogue=$1 port=$2
    "$build/service/baobei-vendor" --catalogue "$catalogue" --port "$port" >"$vendor_tmp/vendor.log" 2>&1 &
    vendor_pid=$!
    for _ in $(seq 50); do
        if grep -q '^listening on ' "$vendor_tmp/vendor.log"; then
            vendor_base=$(sed -n 's/^listening on //p' "$vendor_tmp/vendor.log" | head -n1)
            return 0
        fi
        kill -0 "$vendor_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$vendor_pid" 2>/dev/null || true
    wait "$vendor_pid" 2>/dev/null || true
    vendor_pid=
    return 1
}

# start_vendor CATALOGUE: on 127.0.0.1:8765, else on a free port with BAOBEI_SETTINGS set.
start_vendor() {
    local catalogue=$1
    vendor_tmp=$(mktemp -d "${TMPDIR:-/tmp}/baobei-run.XXXXXX")
    if try_vendor "$catalogue" "$default_port"; then
        return 0
    fi
    echo "port $default_port is busy; starting the reference service on a free port" >&2
    try_vendor "$catalogue" 0 || { echo "the reference service did not start:" >&2; cat "$vendor_tmp/vendor.log" >&2; return 1; }
    if [ -n "${BAOBEI_SETTINGS:-}" ]; then
        echo "note: BAOBEI_SETTINGS is set; the program keeps reading $BAOBEI_SETTINGS" >&2
    else
        write_vendor_settings "$vendor_base" "$vendor_tmp/baobei.conf"
        export BAOBEI_SETTINGS="$vendor_tmp/baobei.conf"
    fi
}

stop_vendor() {
    if [ -n "${vendor_pid:-}" ]; then
        kill "$vendor_pid" 2>/dev/null || true
        wait "$vendor_pid" 2>/dev/null || true
        vendor_pid=
    fi
    [ -n "${vendor_tmp:-}" ] && rm -rf "$vendor_tmp"
    vendor_tmp=
}
