# Sourced by run.sh and screenshot.sh: starts the reference vendor service with a catalogue and
# points the program at it with the demo's settings file, $build/demo.conf (named by
# BAOBEI_SETTINGS unless that is set already). Needs $build. Sets $vendor_pid, $vendor_base and
# $vendor_tmp; stop_vendor ends it.

default_port=8765
# The keys the demo's settings file sets; the file's other lines (the export rules the rules
# dialog saves) are kept from one run to the next.
vendor_keys='STARTUP_URL_TEMPLATE|ITEM_DATA_URL_TEMPLATE|harvest_rules_address|REDIRECT_PAGE|UNPACK_HELP_PAGE|WEB_SITE|HELP_PAGE|DOWNLOAD_PAGE|SECURITY_PAGE_PREFIX|MARKET_ITEM_HOST'

# Writes the settings file $2 so that it addresses every vendor page and request at $1, takes the
# demo shop's security check (under $1/sec/) for the marketplace's, and finds the items' pages
# (the page source's, and the double-click's) on the service's demo item pages.
write_vendor_settings() {
    local base=$1 file=$2 kept=""
    if [ -f "$file" ]; then
        kept=$(grep -Ev "^[[:space:]]*($vendor_keys)[[:space:]]*=|^# (Written by|Other keys)" "$file" || true)
    fi
    (
        umask 077
        {
            cat <<SETTINGS
# Written by scripts/vendor.sh for the reference service at $base.
STARTUP_URL_TEMPLATE = $base/startup?v=%0.1f&code=%s&account=%s
ITEM_DATA_URL_TEMPLATE = $base/item?r=%d&code=%s&account=%s&id=%s&n=%d
harvest_rules_address = $base/rules?v=%0.1f&code=%s&account=%s
REDIRECT_PAGE = $base/r.asp
UNPACK_HELP_PAGE = $base/help/unpack.html
WEB_SITE = $base/index.html
HELP_PAGE = $base/help/index.html
DOWNLOAD_PAGE = $base/download.html
SECURITY_PAGE_PREFIX = $base/sec/
MARKET_ITEM_HOST = ${base#http://}
SETTINGS
            if [ -n "$kept" ]; then
                echo "# Other keys, kept from the last run:"
                printf '%s\n' "$kept"
            fi
        } >"$file.tmp"
    )
    mv "$file.tmp" "$file"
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

# start_vendor CATALOGUE: on 127.0.0.1:8765, else on a free port; then BAOBEI_SETTINGS names the
# demo's settings file for it.
start_vendor() {
    local catalogue=$1
    vendor_tmp=$(mktemp -d "${TMPDIR:-/tmp}/baobei-run.XXXXXX")
    if ! try_vendor "$catalogue" "$default_port"; then
        echo "port $default_port is busy; starting the reference service on a free port" >&2
        try_vendor "$catalogue" 0 || { echo "the reference service did not start:" >&2; cat "$vendor_tmp/vendor.log" >&2; return 1; }
    fi
    if [ -n "${BAOBEI_SETTINGS:-}" ]; then
        echo "note: BAOBEI_SETTINGS is set; the program keeps reading $BAOBEI_SETTINGS" >&2
    else
        write_vendor_settings "$vendor_base" "$(realpath -m "$build")/demo.conf"
        export BAOBEI_SETTINGS="$(realpath -m "$build")/demo.conf"
    fi
}

# The embedded browser (Chromium) runs as root only without its sandbox.
allow_browser_as_root() {
    if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
        echo "running as root: the embedded browser runs without its sandbox" >&2
        export QTWEBENGINE_DISABLE_SANDBOX=1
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
