#!/usr/bin/env bash
# Builds the fuzz harnesses of fuzz/ with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own, runs each harness for FUZZ_SECONDS (default 60) from its seed corpus, and reports
# the time, the runs and the findings of each (scripts/fuzz_runs.sh runs and reports). A finding (crash, broken property, leak, time-out) is saved under
# <build folder>/findings/<harness>/; add the reproducer to fuzz/corpus/<harness>/ once the fault is mended. A run
# first moves what an earlier run left there to <build folder>/findings-earlier/<harness>/, so it counts only its own.
#
# The harnesses of text readers (AMPLIFIED in fuzz/CMakeLists.txt) then run a second time, as "<harness>@amplified":
# each short input is repeated to a sixty-fourth, an eighth and the whole of FUZZ_AMPLIFY_BYTES, each read, and the
# growth of the reading's processor time from each size to the next judged (fuzz/amplified.h: up to three times its
# share), so that a cost that grows faster than the input is a finding and a slow machine or the sanitizers' cost is
# none; it is saved under <build folder>/findings/<harness>@amplified/ (replay it with VELMORA_FUZZ_AMPLIFY set as the
# log says). FUZZ_AMPLIFY_TIMEOUT bounds one input's wall time only against a reading that hangs.
#
#   scripts/fuzz.sh [build folder] [harness...]      all harnesses when none is named
#
# Variables: FUZZ_SECONDS (per harness), FUZZ_AMPLIFY_SECONDS (per amplified pass, default half of FUZZ_SECONDS,
# 0 skips the pass), FUZZ_AMPLIFY_BYTES (default 1048576), FUZZ_AMPLIFY_TIMEOUT (default 300), FUZZ_PARALLEL
# (harnesses run at once, default 1), JOBS (build), CLANG / CLANGXX (default clang-19 / clang++-19), FUZZ_ARGS
# (more libFuzzer options).
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build-fuzz}
shift || true
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_AMPLIFY_SECONDS=${FUZZ_AMPLIFY_SECONDS:-$((FUZZ_SECONDS / 2))}
export FUZZ_SECONDS FUZZ_AMPLIFY_SECONDS
JOBS=${JOBS:-$(nproc)}
CLANG=${CLANG:-clang-19}
CLANGXX=${CLANGXX:-clang++-19}

bash scripts/deps.sh fuzz || exit 1

SANITIZERS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$CLANG" \
    -DCMAKE_CXX_COMPILER="$CLANGXX" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
    -DCMAKE_C_FLAGS="$SANITIZERS" -DCMAKE_CXX_FLAGS="$SANITIZERS" -DVELMORA_FUZZ_ENGINE=ON \
    -DVELMORA_WERROR=OFF >/dev/null || exit 1
cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora_fuzz_harnesses || exit 1

if [ "$#" -gt 0 ]; then
    harnesses=("$@")
else
    mapfile -t harnesses < <(sed -n 's/^velmora_fuzz_harness(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
# Each amplified harness asked for runs a second time, amplified.
if [ "$FUZZ_AMPLIFY_SECONDS" -gt 0 ]; then
    mapfile -t amplified < <(sed -n 's/^velmora_fuzz_harness(\([a-z0-9_]*\) AMPLIFIED .*/\1/p' fuzz/CMakeLists.txt)
    runs=()
    for name in "${harnesses[@]}"; do
        runs+=("$name")
        for candidate in "${amplified[@]}"; do
            if [ "$candidate" = "$name" ]; then
                runs+=("$name@amplified")
            fi
        done
    done
    harnesses=("${runs[@]}")
fi

exec bash scripts/fuzz_runs.sh "$BUILD_DIR" "${harnesses[@]}"
