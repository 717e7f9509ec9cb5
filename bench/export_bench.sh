#!/usr/bin/env bash
# Export benchmark against its floor. N items (default 200) with six pictures each, two of them
# above the size limit, are served by baobei-vendor on 127.0.0.1, once as they are and once with
# --delay-ms 50 (a distant image server). Printed side by side, in one run:
#   - the export's wall time (bench_export: the package worker with DOWNLOAD_CONNECTIONS);
#   - its floor: one decode and one encode of each large picture in one process, divided by the
#     cores, plus the raw download time (curl, one connection); with the delay the floor is the
#     larger of that CPU floor and requests x 50 ms / connections;
#   - their ratio;
# and the peak memory of the export for N and for 1,000 items (one run when N is 1,000).
# Usage: bench/export_bench.sh [ITEMS]; CONNECTIONS=C sets the connections (default 6);
# MEMORY=0 skips the 1,000-item run; LARGE_SIDE=1500 makes the large picture one that fits at the
# ladder's first step (one encode), instead of the default 1600, which fits at its third.
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-200}
big_items=1000
images=6
large_per_item=2
delay_ms=50
connections=${CONNECTIONS:-6}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBAOBEI_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_export baobei-vendor >/dev/null
convert_bin=$(command -v convert-im6.q16 || command -v convert)
cores=$(nproc)

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$work/cat/www/img" "$work/cat/items"
: >"$work/cat/startup.txt"
: >"$work/cat/rules.txt"

# Two product-photo-like pictures: a small one, and a large one above the limit that fits at the
# third step of the ladder (92 reported: 90, 88, 86), or with LARGE_SIDE=1500 at the first.
"$convert_bin" -seed 1 -size 750x750 plasma:fractal -blur 0x1 -quality 90 "$work/small.jpg"
"$convert_bin" -seed 2 -size "${LARGE_SIDE:-1600}x${LARGE_SIDE:-1600}" plasma:fractal -blur 0x1 -quality 92 "$work/large.jpg"
most=$((items > big_items ? items : big_items))
for ((i = 1; i <= most; i++)); do
  for ((k = 1; k <= images; k++)); do
    if ((k <= large_per_item)); then src=large; else src=small; fi
    ln "$work/$src.jpg" "$work/cat/www/img/${i}_${k}.jpg"
  done
done

# Starts a vendor service with extra options; sets $base.
start_vendor() {
  local out="$work/vendor$#.out"
  "$build/service/baobei-vendor" --catalogue "$work/cat" --port 0 "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$out" 2>/dev/null && break; sleep 0.05; done
  base=$(sed -n 's/^listening on //p' "$out" | head -1)
}
start_vendor
fast=$base
start_vendor --delay-ms "$delay_ms"
slow=$base

# One export; prints its line and leaves wall seconds and peak KB in $wall and $peak.
export_run() {
  local dir="$work/export$1" line
  mkdir -p "$dir"
  line=$("$build/bench/bench_export" --base "$2" --items "$3" --images "$images" --work "$dir" \
    --connections "$connections")
  echo "  $line" >&2
  wall=$(sed -n 's/.* wall \([0-9.]*\) s.*/\1/p' <<<"$line")
  peak=$(sed -n 's/.* peak_rss \([0-9]*\) KB.*/\1/p' <<<"$line")
  rm -rf "$dir"
}

echo "machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "small $(stat -c %s "$work/small.jpg") bytes, large $(stat -c %s "$work/large.jpg") bytes;" \
  "$items items x $images pictures ($large_per_item large), $connections connections"

large=$((items * large_per_item))
floor_line=$("$build/bench/bench_export" --floor "$work/large.jpg" --count "$large")
echo "  $floor_line"
cpu=$(sed -n 's/.* decode+encode \([0-9.]*\) s.*/\1/p' <<<"$floor_line")
cpu_floor=$(echo "scale=3; $cpu / $cores" | bc)

: >"$work/curl.cfg"
for ((i = 1; i <= items; i++)); do
  for ((k = 1; k <= images; k++)); do
    printf 'url = "%s/img/%s_%s.jpg"\noutput = "/dev/null"\n' "$fast" "$i" "$k" >>"$work/curl.cfg"
  done
done
start=$(date +%s.%N)
curl -s -K "$work/curl.cfg"
download=$(echo "$(date +%s.%N) - $start" | bc)
echo "  raw download (curl, one connection): $download s"

export_run 1 "$fast" "$items" 2>&1
plain_wall=$wall
plain_peak=$peak
export_run 2 "$slow" "$items" 2>&1
slow_wall=$wall
if [ "${MEMORY:-1}" != 0 ]; then
  if ((items == big_items)); then
    big_peak=$plain_peak
  else
    export_run 3 "$fast" "$big_items" 2>&1
    big_peak=$peak
  fi
fi

plain_floor=$(echo "scale=3; $cpu_floor + $download" | bc)
requests=$((items * images))
net_floor=$(echo "scale=3; $requests * $delay_ms / 1000 / $connections" | bc)
slow_floor=$(echo "if ($cpu_floor > $net_floor) $cpu_floor else $net_floor" | bc)
echo
printf '%-28s %10s %10s %8s\n' "" "export" "floor" "ratio"
printf '%-28s %9.2fs %9.2fs %8.2f\n' "no latency" "$plain_wall" "$plain_floor" \
  "$(echo "scale=3; $plain_wall / $plain_floor" | bc)"
printf '%-28s %9.2fs %9.2fs %8.2f\n' "--delay-ms $delay_ms" "$slow_wall" "$slow_floor" \
  "$(echo "scale=3; $slow_wall / $slow_floor" | bc)"
echo "  (CPU floor $cpu_floor s = $cpu s / $cores cores; network floor with delay $net_floor s)"
printf 'peak memory: %d items %d MB' "$items" $((plain_peak / 1024))
if [ -n "${big_peak:-}" ]; then
  printf ', %d items %d MB (difference %d MB)' "$big_items" $((big_peak / 1024)) \
    $(((big_peak - plain_peak) / 1024))
fi
echo
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
