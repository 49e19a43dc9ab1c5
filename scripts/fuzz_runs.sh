#!/usr/bin/env bash
# Runs fuzz harnesses already built (scripts/fuzz.sh builds them and calls this) and reports the time, the runs and
# the findings of each: "<harness>" runs for FUZZ_SECONDS from its seed corpus, "<harness>@amplified" is the
# harness's amplified pass (scripts/fuzz.sh says what it is). It fails on a finding, and on a run that libFuzzer did
# not end (killed, as by the out-of-memory killer, or ended with another status than libFuzzer's end of a run), which
# it names.
#
#   scripts/fuzz_runs.sh <build folder> <harness or harness@amplified>...
#
# The harness <name> is <build folder>/fuzz/fuzz_<name>. Variables: FUZZ_SECONDS, FUZZ_AMPLIFY_SECONDS,
# FUZZ_AMPLIFY_BYTES, FUZZ_AMPLIFY_TIMEOUT, FUZZ_PARALLEL, FUZZ_ARGS, as scripts/fuzz.sh describes them.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=$1
shift
harnesses=("$@")
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_AMPLIFY_SECONDS=${FUZZ_AMPLIFY_SECONDS:-$((FUZZ_SECONDS / 2))}
FUZZ_AMPLIFY_BYTES=${FUZZ_AMPLIFY_BYTES:-1048576}
FUZZ_AMPLIFY_TIMEOUT=${FUZZ_AMPLIFY_TIMEOUT:-300}
FUZZ_PARALLEL=${FUZZ_PARALLEL:-1}

export VELMORA_DATA_DIR="$PWD/data" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# How a harness's run ended, from its status and its log: "ended" when libFuzzer ended it (status 0 after its
# "Done <n> runs in <s> second(s)"), else why not (killed by a signal, as the out-of-memory killer kills; another
# status; status 0 without libFuzzer's end).
run_end() {
    local status=$1
    local log=$2
    if [ "$status" -eq 0 ] && grep -Eq '^Done [0-9]+ runs in [0-9]+ second\(s\)$' "$log"; then
        echo ended
    elif [ "$status" -eq 0 ]; then
        echo "status 0 without libFuzzer's end of its run"
    elif [ "$status" -gt 128 ]; then
        echo "killed by signal $((status - 128))"
    else
        echo "exit $status"
    fi
}

# One harness: a working corpus seeded from the repository's, so the seeds stay as they are. "<harness>@amplified"
# is the harness's amplified pass: short inputs, each repeated to three sizes up to FUZZ_AMPLIFY_BYTES, the growth
# of its time judged.
run_one() {
    local name=$1
    local harness=${name%@amplified}
    local work="$BUILD_DIR/fuzz-work/$name"
    local findings="$BUILD_DIR/findings/$name"
    mkdir -p "$work/corpus" "$findings"
    # An earlier run's findings are set aside, kept, and not counted again: a run reports what it found itself.
    if [ -n "$(find "$findings" -mindepth 1 -maxdepth 1 -print -quit)" ]; then
        mkdir -p "$BUILD_DIR/findings-earlier/$name"
        find "$findings" -mindepth 1 -maxdepth 1 -exec mv -f -t "$BUILD_DIR/findings-earlier/$name/" {} +
    fi
    local started=$SECONDS
    local status
    if [ "$harness" != "$name" ]; then
        echo "amplified pass: VELMORA_FUZZ_AMPLIFY=$FUZZ_AMPLIFY_BYTES" >"$work/log.txt"
        VELMORA_FUZZ_AMPLIFY=$FUZZ_AMPLIFY_BYTES "$BUILD_DIR/fuzz/fuzz_$harness" \
            -max_total_time="$FUZZ_AMPLIFY_SECONDS" -timeout="$FUZZ_AMPLIFY_TIMEOUT" -rss_limit_mb=3072 \
            -max_len=512 -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_ARGS:-} \
            "$work/corpus" "fuzz/corpus/$harness" >>"$work/log.txt" 2>&1
        status=$?
    else
        "$BUILD_DIR/fuzz/fuzz_$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=3072 \
            -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_ARGS:-} \
            "$work/corpus" "fuzz/corpus/$name" >"$work/log.txt" 2>&1
        status=$?
    fi
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
    local found
    found=$(find "$findings" -type f | wc -l)
    run_end "$status" "$work/log.txt" >"$work/end.txt"
    printf '%-26s %6ss %12s runs  exit %-3s %s\n' "$name" "$((SECONDS - started))" "${runs:-?}" "$status" \
        "$found" >"$work/summary.txt"
}

running=0
for name in "${harnesses[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

printf '%-26s %7s %17s  %-8s %s\n' harness time runs status findings
total=0
failed=()
for name in "${harnesses[@]}"; do
    cat "$BUILD_DIR/fuzz-work/$name/summary.txt"
    found=$(find "$BUILD_DIR/findings/$name" -type f | wc -l)
    total=$((total + found))
    # A run that found nothing must have been ended by libFuzzer: one killed, or stopped otherwise, fuzzed less
    # than its time, and what it would have found is unknown.
    end=$(cat "$BUILD_DIR/fuzz-work/$name/end.txt")
    if [ "$found" -eq 0 ] && [ "$end" != ended ]; then
        failed+=("$name ($end; log in $BUILD_DIR/fuzz-work/$name/log.txt)")
    fi
done
for run in "${failed[@]}"; do
    echo "fuzz: did not end its run: $run"
done
if [ "$total" -gt 0 ]; then
    echo "fuzz: $total finding(s) under $BUILD_DIR/findings (logs in $BUILD_DIR/fuzz-work/<harness>/log.txt)"
fi
if [ "$total" -gt 0 ] || [ "${#failed[@]}" -gt 0 ]; then
    exit 1
fi
echo "fuzz: no finding"
