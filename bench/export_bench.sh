#!/usr/bin/env bash
# Export benchmark against a baseline: N items with six images each (a third of them above the
# size limit) served by baobei-vendor on 127.0.0.1. The export (bench_export) is timed against
# curl downloading the same images over one connection plus ImageMagick's convert shrinking the
# large ones with the same quality ladder. Usage: bench/export_bench.sh [ITEMS] (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-200}
images=6
limit=511999
build=${BUILD_DIR:-build}
cmake --build "$build" -j2 --target bench_export baobei-vendor >/dev/null
convert_bin=$(command -v convert-im6.q16 || command -v convert)
identify_bin=$(command -v identify-im6.q16 || command -v identify)

work=$(mktemp -d)
trap 'kill $vendor_pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/cat/www/img" "$work/cat/items" "$work/export" "$work/baseline"
: >"$work/cat/startup.txt"
: >"$work/cat/rules.txt"

# Two product-photo-like pictures: a small one, and a large one above the limit that fits after
# three steps of the ladder (92 reported: 90, 88, 86).
"$convert_bin" -seed 1 -size 750x750 plasma:fractal -blur 0x1 -quality 90 "$work/small.jpg"
"$convert_bin" -seed 2 -size 1600x1600 plasma:fractal -blur 0x1 -quality 92 "$work/large.jpg"
echo "small $(stat -c %s "$work/small.jpg") bytes, large $(stat -c %s "$work/large.jpg") bytes"
for ((i = 1; i <= items; i++)); do
  for ((k = 1; k <= images; k++)); do
    if ((k <= 2)); then src=large; else src=small; fi
    ln "$work/$src.jpg" "$work/cat/www/img/${i}_${k}.jpg"
  done
done

"$build/service/baobei-vendor" --catalogue "$work/cat" --port 0 >"$work/vendor.out" 2>&1 &
vendor_pid=$!
for _ in $(seq 100); do grep -q listening "$work/vendor.out" 2>/dev/null && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/vendor.out" | head -1)
echo "service at $base"

echo "== export"
"$build/bench/bench_export" --base "$base" --items "$items" --images "$images" --work "$work/export"

echo "== baseline: curl (one connection) + convert (same quality ladder)"
: >"$work/curl.cfg"
for ((i = 1; i <= items; i++)); do
  for ((k = 1; k <= images; k++)); do
    printf 'url = "%s/img/%s_%s.jpg"\noutput = "%s/baseline/%s_%s.jpg"\n' \
      "$base" "$i" "$k" "$work" "$i" "$k" >>"$work/curl.cfg"
  done
done
start=$(date +%s.%N)
curl -s -K "$work/curl.cfg"
for f in "$work"/baseline/*.jpg; do
  size=$(stat -c %s "$f")
  ((size > limit)) || continue
  q=$("$identify_bin" -format '%Q' "$f")
  if ((q == 0)); then q=95; else q=$((q - 2)); fi
  while ((q > 50)); do
    "$convert_bin" "$f" -quality "$q" "jpg:$f.try"
    if (($(stat -c %s "$f.try") <= limit)); then mv "$f.try" "$f"; break; fi
    q=$((q - 2))
  done
  rm -f "$f.try"
done
end=$(date +%s.%N)
echo "baseline wall $(echo "$end - $start" | bc) s"
