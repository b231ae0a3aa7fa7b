#!/bin/sh
# Builds the fuzzers with clang (in build-fuzz/, or $FUZZ_BUILD) and runs each harness for
# SECONDS (default 60), FUZZ_PARALLEL of them side by side (default 4, leaving cores for others).
# Each starts from its seed corpus (fuzz/corpus/NAME) and what earlier runs there found
# (build-fuzz/corpus/NAME). An input that makes a harness fail (a crash, a sanitizer report, a
# leak, a timeout, running out of memory) is copied to fuzz/regressions/NAME/, which the test
# suite replays, and the script fails. QX2_JOBS sets the build's jobs.
# Usage: scripts/fuzz.sh [SECONDS [HARNESS...]]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
all="script host_options config_file terminal_input pictures qx2pic_dat qx2pic_png contentc_manifest contentc_article"
harnesses=${*:-$all}
parallel=${FUZZ_PARALLEL:-4}
build=${FUZZ_BUILD:-build-fuzz}

CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQX2_FUZZ=ON -DQX2_WERROR=ON -DQX2_BUILD_TESTS=OFF -DQX2_BUILD_BENCH=OFF -DQX2_WINDOW=OFF >/dev/null
cmake --build "$build" -j"${QX2_JOBS:-$(nproc)}" --target fuzzers

mkdir -p "$build/logs"
# One core a fuzzer: the PNG quantiser would otherwise spread over every core (OpenMP).
export OMP_NUM_THREADS=1
# One harness: its own corpus first (new finds go there), then the seeds and the regressions.
run() {
    name=$1
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
    regressions=""
    [ -d "fuzz/regressions/$name" ] && regressions="fuzz/regressions/$name"
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
        "$build/corpus/$name" "fuzz/corpus/$name" $regressions \
        >"$build/logs/$name.log" 2>&1
}

failed=""
batch=""
count=0
finish_batch() {
    for entry in $batch; do
        name=${entry%:*}
        pid=${entry#*:}
        if wait "$pid"; then
            summary=$(grep -E '^#[0-9]+.*(DONE|pulse)' "$build/logs/$name.log" | tail -n 1)
            echo "fuzz $name: ok ($summary)"
        else
            echo "fuzz $name: FAILED, see $build/logs/$name.log"
            tail -n 30 "$build/logs/$name.log"
            failed="$failed $name"
        fi
        for artifact in "$build/artifacts/$name"/crash-* "$build/artifacts/$name"/leak-* \
                        "$build/artifacts/$name"/timeout-* "$build/artifacts/$name"/oom-*; do
            [ -f "$artifact" ] || continue
            mkdir -p "fuzz/regressions/$name"
            cp "$artifact" "fuzz/regressions/$name/"
            rm "$artifact"
            echo "  kept fuzz/regressions/$name/$(basename "$artifact")"
        done
    done
    batch=""
    count=0
}
for name in $harnesses; do
    run "$name" &
    batch="$batch $name:$!"
    count=$((count + 1))
    [ "$count" -ge "$parallel" ] && finish_batch
done
finish_batch

if [ -n "$failed" ]; then
    echo "fuzzers that failed:$failed"
    exit 1
fi
