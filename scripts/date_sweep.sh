#!/usr/bin/env bash
# Test programs run with the machine's calendar moved to another day, so that a test whose result hangs on the date
# it runs is caught on the day it is written, not on the day it turns red.
#   date_sweep.sh <file times library> "<YYYY-MM-DD HH:MM:SS>" <test program>...
# Each program runs under libfaketime (Debian's libfaketime, scripts/deps.sh) with its wall clock shifted so that
# it read that moment, in the local time zone, when the sweep began; every process of the sweep is shifted alike.
# The monotonic clock is left alone, since a shifted one upsets every timed wait and only the calendar is in
# question. The file times library (tests/date_sweep/file_times_shim.cpp), loaded first, moves the file times that
# libfaketime leaves alone, so that files read and set on the moved calendar as on a machine whose clock stands
# there. Ends with 77 (skipped for CTest) when libfaketime is not installed, 1 when a program failed or the
# calendar did not move.
set -uo pipefail

SKIPPED=77
file_times="${1:?file times library}"
moment="${2:?moment, as YYYY-MM-DD HH:MM:SS}"
shift 2

faketime=""
for folder in /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu /usr/lib64 /usr/lib /usr/local/lib; do
    if [ -f "$folder/faketime/libfaketimeMT.so.1" ]; then
        faketime="$folder/faketime/libfaketimeMT.so.1"
        break
    fi
done
if [ -z "$faketime" ]; then
    echo "skipped: libfaketime is not installed (Debian's libfaketime, see scripts/deps.sh)"
    exit "$SKIPPED"
fi

target="$(date -d "$moment" +%s)" || exit 1
shift_seconds=$((target - $(date +%s)))
export LD_PRELOAD="$file_times:$faketime${LD_PRELOAD:+:$LD_PRELOAD}"
if [ "$shift_seconds" -ge 0 ]; then
    export FAKETIME="+$shift_seconds"
else
    export FAKETIME="$shift_seconds"
fi
export DONT_FAKE_MONOTONIC=1

# A calendar that did not move would let every program pass for nothing.
seen="$(date '+%Y-%m-%d %H:%M')"
if [ "$seen" != "${moment:0:16}" ]; then
    echo "the calendar did not move: $seen instead of $moment"
    exit 1
fi

# Each program has a temporary folder of its own: the same programs run meanwhile on the other days and in the
# plain run, and a test that names a fixed file in the temporary folder would meet its twin there. Open to every
# account as the machine's own is, for the tests that run a child as another account.
output="$(mktemp)"
temporary="$(mktemp -d)"
chmod 1777 "$temporary"
trap 'rm -rf "$output" "$temporary"' EXIT
passed=0
failed=0
for program in "$@"; do
    name="$(basename "$program")"
    started=$SECONDS
    mkdir -p "$temporary/$name"
    chmod 1777 "$temporary/$name"
    # The tests that run the program again as other accounts are left out: those accounts can neither load the
    # preloaded libraries from the build folder nor open libfaketime's semaphore, so they would not share the
    # calendar (they run in the plain run).
    if TMPDIR="$temporary/$name" "$program" --gtest_brief=1 --gtest_filter='-SpoolAccountsTest.*' >"$output" 2>&1; then
        passed=$((passed + 1))
        echo "$name at $moment: passed ($((SECONDS - started)) s)"
    else
        failed=$((failed + 1))
        echo "$name at $moment: FAILED ($((SECONDS - started)) s)"
        # The failures and their places; the end of the output of a program that ended otherwise.
        if grep -q '^\[  FAILED  \]' "$output"; then
            grep -E -B2 -A12 '(Failure|^\[  FAILED  \])' "$output" | head -n 400
        else
            tail -n 60 "$output"
        fi
    fi
    rm -rf "${temporary:?}/$name"
done
echo "date sweep at $moment: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
