#!/usr/bin/env bash
# Builds the fuzzing harnesses with clang into build-fuzz/ and runs each one.
#   fuzz/run.sh [SECONDS] [NAME...]   fuzz each harness (or those named) for SECONDS (default
#                                     600) on every core; new inputs go to build-fuzz/corpus/NAME
#   fuzz/run.sh --replay [NAME...]    run each harness once over its seed corpus (the test suite)
# Prints "NAME: EXECS executions, COV coverage, CRASHES crashes" per harness, keeps crash inputs
# under fuzz/crashes/NAME/ and exits with 1 when any harness crashed (or did not build).
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${FUZZ_BUILD_DIR:-build-fuzz}
replay=0
seconds=600
if [ "${1:-}" = "--replay" ]; then
    replay=1
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
jobs=${FUZZ_JOBS:-$(nproc)}

if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBAOBEI_FUZZ=ON >/dev/null ||
    ! cmake --build "$build" -j"$jobs" >"$build/harness-build.log" 2>&1; then
    [ -f "$build/harness-build.log" ] && grep -E 'error|FAILED' "$build/harness-build.log" | head -20
    echo "fuzz: the harnesses do not build" >&2
    exit 1
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do
        n=$(basename "$f" .cpp)
        names+=("${n#fuzz_}")
    done
fi

# The sanitizers stop at the first fault; leaks count as faults too.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Scratch files (settings, the cache, packages, pictures) in memory when there is room for them.
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
export TMPDIR=$(mktemp -d -p "$scratch")
trap 'rm -rf "$TMPDIR"' EXIT

failed=0
for name in "${names[@]}"; do
    program=$top/$build/fuzz/fuzz_$name
    seeds=$top/fuzz/corpus/$name
    crashes=$top/fuzz/crashes/$name
    dict=()
    [ -f "$top/fuzz/$name.dict" ] && dict=(-dict="$top/fuzz/$name.dict")
    log=$TMPDIR/$name.log
    # A harness whose library leaks by itself names those leaks in fuzz/NAME.supp.
    unset LSAN_OPTIONS
    [ -f "$top/fuzz/$name.supp" ] &&
        export LSAN_OPTIONS="suppressions=$top/fuzz/$name.supp:print_suppressions=0"
    mkdir -p "$crashes"
    if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
        echo "$name: no harness or no corpus"
        failed=1
        continue
    fi
    if [ $replay -eq 1 ]; then
        (cd "$TMPDIR" && "$program" -runs=0 -artifact_prefix="$crashes/" "${dict[@]}" "$seeds" \
            >"$log" 2>&1)
        status=$?
        execs=$(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' | tail -1)
        cov=$(grep -oE 'DONE +cov: [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
        count=$((status == 0 ? 0 : 1))
    else
        work=$top/$build/corpus/$name
        mkdir -p "$work"
        (cd "$TMPDIR" && "$program" -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" \
            -rss_limit_mb=2048 -timeout=30 -artifact_prefix="$crashes/" "${dict[@]}" "$work" \
            "$seeds" >"$log" 2>&1)
        status=$?
        last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
        execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
        cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
        count=$(sed -E 's#.*/##' <<<"$(grep -oE 'oom/timeout/crash: [0-9/]+' <<<"$last")")
        [ -z "$count" ] && count=$((status == 0 ? 0 : 1))
        [ "$status" -ne 0 ] && [ "$count" -eq 0 ] && count=1
    fi
    echo "$name: ${execs:-0} executions, ${cov:-0} coverage, $count crashes"
    if [ "$count" -ne 0 ]; then
        failed=1
        grep -E 'does not hold|ERROR:|SUMMARY:|Test unit written' "$log" | head -6 | sed 's/^/    /'
    fi
    rmdir "$crashes" 2>/dev/null
done
exit $failed
