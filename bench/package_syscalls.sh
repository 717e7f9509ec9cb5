#!/usr/bin/env bash
# System calls of `baobei-cli check`, of `baobei-cli copy --package` (the items into the list
# and the cache, no export) and of its re-export into a new package (`--out`) on a package of ITEMS items (default 10,000) whose pictures are
# PICTURES files (default 91) of its folder, counted with strace -c. Prints, per command, the
# calls of each kind that touch files and the total.
# Usage: bench/package_syscalls.sh [ITEMS [PICTURES]]; SUMMARY=1 prints strace's whole tables.
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-10000}
pictures=${2:-91}
build=${BUILD_DIR:-build}
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_package_reader baobei-cli baobei-vendor >/dev/null

work=$(mktemp -d)
vendor_pid=
trap '[ -n "$vendor_pid" ] && kill "$vendor_pid" 2>/dev/null; rm -rf "$work"' EXIT
"$build/bench/bench_package_reader" --make "$work" "$items" "$pictures"

# copy runs the start-up exchange: a service that lets it run.
mkdir -p "$work/cat/items" "$work/data"
echo '0^^' >"$work/cat/startup.txt"
: >"$work/cat/rules.txt"
"$build/service/baobei-vendor" --catalogue "$work/cat" --port 0 >"$work/vendor.txt" &
vendor_pid=$!
for _ in $(seq 100); do grep -q listening "$work/vendor.txt" 2>/dev/null && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/vendor.txt")
cat >"$work/baobei.conf" <<EOF
STARTUP_URL_TEMPLATE = $base/startup?v=%0.1f&code=%s&account=%s
ITEM_DATA_URL_TEMPLATE = $base/item?r=%d&code=%s&account=%s&id=%s&n=%d
EOF

count() {  # NAME COMMAND...: the strace -c summary of the command, a few kinds of call
  local name=$1
  shift
  (cd "$work" && BAOBEI_SETTINGS="$work/baobei.conf" BAOBEI_DATA_DIR="$work/data" \
    strace -f -c -o "$work/$name.strace" "$@" >"$work/$name.out" 2>&1) || true
  awk -v name="$name" '
    $NF ~ /^(openat|open|newfstatat|fstat|statx|lstat|stat|read|pread64|readlink|getdents64|fdatasync|fsync)$/ {
      calls[$NF] = $4
    }
    $NF == "total" { total = $4 }
    END {
      line = sprintf("%-8s", name)
      n = split("openat newfstatat read pread64 readlink getdents64 fdatasync fsync", kinds, " ")
      for (i = 1; i <= n; i++) line = line sprintf(" %s %d", kinds[i], calls[kinds[i]] + 0)
      print line sprintf("  total %d", total)
    }' "$work/$name.strace"
  tail -n 1 "$work/$name.out"
  if [ "${SUMMARY:-0}" = 1 ]; then cat "$work/$name.strace"; fi
}

count check "$PWD/$build/baobei-cli" check shop.csv
count copy "$PWD/$build/baobei-cli" copy --package shop.csv
# The re-export of the same items into a new package: the stores of a load and of an export.
count reexport "$PWD/$build/baobei-cli" copy --package shop.csv --out again/shop.csv
