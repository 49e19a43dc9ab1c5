#!/usr/bin/env bash
# Measures a clean build and full test run of the committed tree: a fresh clone in a temporary folder, built and
# tested on two cores without the compiler cache (as a new machine would), then prints wall time, CPU time and
# CPU seconds per source line. The target is at most 12 minutes of wall time; CPU-seconds per line should stay
# flat as the tree grows.
#
#   scripts/build_time.sh            # two cores (0,1), compiler cache off
#   CORES=0-7 scripts/build_time.sh  # other cores
#   CACHE=1 scripts/build_time.sh    # with the compiler cache, to see how much of a clone it serves
#   REV=<commit> scripts/build_time.sh  # another commit of this repository, built with its own Makefile; two
#                                       # commits compared side by side on other cores: CORES=2,3 REV=... in parallel
#   NINJA_LOG=<file> scripts/build_time.sh  # also keeps the build's .ninja_log: the time of every object
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
cores="${CORES:-0,1}"
ninja_log="${NINJA_LOG:+$(realpath -m "$NINJA_LOG")}"
jobs="$(taskset -c "$cores" nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

git -C "$repo" clone -q "$repo" "$work/velmora"
cd "$work/velmora"
if [ -n "${REV:-}" ]; then
    git checkout -q --detach "$REV"
fi
echo "build_time: $(git log -1 --format='%h %s')"
bash scripts/deps.sh

if [ "${CACHE:-0}" = "1" ]; then
    ccache -z >/dev/null
else
    export CCACHE_DISABLE=1
fi

timed() { # label, command...: runs the command, records wall and CPU seconds
    local label="$1"; shift
    /usr/bin/time -f "%e %U %S" -o "$work/$label.time" taskset -c "$cores" "$@" >"$work/$label.log" 2>&1 \
        || { tail -30 "$work/$label.log"; echo "build_time: $label failed" >&2; exit 1; }
}

# The Makefile's own steps, so the flags are those of `make test`.
timed configure make configure BUILD_DIR=build
timed build make build BUILD_DIR=build JOBS="$jobs"
if [ -n "$ninja_log" ]; then
    cp build/.ninja_log "$ninja_log"
fi
timed test ctest --test-dir build -j "$jobs"

lines="$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'app/*.cpp' 'app/*.h' | xargs cat | wc -l)"
objects="$(grep -c '\.o$' <(awk 'NR>1 {print $4}' build/.ninja_log) || true)"
# CTest runs most test executables whole: count the GoogleTest tests they hold.
tests="$(for exe in build/tests/test_*; do [ -f "$exe" ] && [ -x "$exe" ] && QT_QPA_PLATFORM=offscreen "$exe" \
    --gtest_list_tests 2>/dev/null; done | grep -c '^  ' || true)"

awk -v lines="$lines" -v objects="$objects" -v tests="$tests" -v cores="$cores" '
    { wall[FILENAME] = $1; cpu[FILENAME] = $2 + $3 }
    END {
        for (f in wall) { n = f; sub(/.*\//, "", n); sub(/\.time$/, "", n); w[n] = wall[f]; c[n] = cpu[f] }
        total = w["configure"] + w["build"] + w["test"]
        printf "cores %s: %d objects, %d tests, %d source lines\n", cores, objects, tests, lines
        printf "configure %6.0f s wall\n", w["configure"]
        printf "build     %6.0f s wall %7.0f CPU-s\n", w["build"], c["build"]
        printf "test      %6.0f s wall %7.0f CPU-s\n", w["test"], c["test"]
        printf "total     %6.1f min wall; build CPU-s per source line %.4f\n", total / 60, c["build"] / lines
    }' "$work"/configure.time "$work"/build.time "$work"/test.time
if [ "${CACHE:-0}" = "1" ]; then
    ccache -s | grep -Ei 'hits|misses' || true
fi
