#!/usr/bin/env bash
# Builds the tree under a sanitizer in a build folder of its own and runs its tests.
#
#   scripts/sanitize.sh address <build dir> [jobs]   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   scripts/sanitize.sh thread  <build dir> [jobs]   ThreadSanitizer, every test but the few listed below
#
# Any report fails the run: UBSan does not recover, ASan ends the test with a non-zero status, and TSan's reports
# are read once the tests ran (scripts/sanitizers/tsan_reports.py). The suppression files beside this script list
# third-party code only.
set -euo pipefail

kind="${1:?usage: sanitize.sh address|thread <build dir> [jobs]}"
build_dir="${2:?usage: sanitize.sh address|thread <build dir> [jobs]}"
jobs="${3:-$(nproc)}"
root="$(cd "$(dirname "$0")/.." && pwd)"
supp="$root/scripts/sanitizers"

# What the ThreadSanitizer run leaves out, each with its reason. Everything else runs, the end-to-end scenarios
# included.
#   CTest entries (a regular expression each):
TSAN_SKIPPED_TESTS=(
    # The corpus replays feed one parser input after input on one thread; they start no thread to check, and the
    # AddressSanitizer run replays them.
    '^fuzz_corpus\.'
    # The configure-time check of the publisher word runs CMake's script mode, no code of ours.
    '^cmake\.signer_word_'
)
#   GoogleTest tests, left out inside every test executable ("Suite.Test" or "Suite.*", then its reason). None at
#   present: a test that starts a program through QProcess belongs here, as Qt 6.4 starts it with a vfork-like
#   clone (CLONE_VM | CLONE_VFORK) that the runtime does not intercept; the child shares the parent's memory, the
#   runtime's included, until it execs, and from then on the test process misreads locks (false reports on memory
#   guarded by a mutex, "mutex is already destroyed", crashes inside the runtime) in every later test. The program
#   and the simulation start their children with the platform's child process (fork and exec) instead, and the
#   tests start theirs with it too (tests/support/program_run.h).
TSAN_SKIPPED_GTESTS=(
)

case "$kind" in
    address)
        flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
        export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:abort_on_error=0"
        export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
        # LeakSanitizer cannot run in a traced program: the simulated counter does not trace the counter's loopback
        # sends here (the plain run and the thread run do).
        export VELMORA_SIM_LOOPBACK_TRACE=off
        test_filter=()
        ;;
    thread)
        flags="-fsanitize=thread -fno-omit-frame-pointer"
        # die_after_fork=0: the platform's child processes are forked from threaded processes and exec at once;
        # the runtime's default kills any child of a threaded process that starts a thread.
        # history_size=7: the longest access history the runtime keeps, so that the earlier access of a report
        # keeps its stack (a suppression names a function on it; "failed to restore the stack" matches none).
        # suppress_equal_addresses=0: the runtime's own check that an address was reported before scans every
        # racy address it has met, which grows with each band of an image Qt's pool paints (Qt's own, set aside
        # below), until each picture of a window costs the simulated counter tens of seconds; reports are still
        # given once per pair of stacks.
        # Reports go to files, one per process, and tsan_reports.py gives the verdict once the tests ran: it sets
        # aside Qt's own bookkeeping between Qt's threads, which no suppression can name, and fails the run on any
        # other report, one with a thread the runtime forgot included. The build itself keeps Qt's pool threads
        # until the application ends (core/thread_sanitizer.h, on the compiler's own mark of the build), so that
        # the runtime never forgets one of them.
        reports_dir="$(realpath -m "$build_dir/tsan-reports")" # absolute: each test runs in a folder of its own
        rm -rf "$reports_dir"
        mkdir -p "$reports_dir"
        # Some tests run part of themselves as another account (the scan spool's accounts): their reports land here
        # too. Sticky, so that no account removes another's.
        chmod 1777 "$reports_dir"
        export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=0:second_deadlock_stack=1:die_after_fork=0:history_size=7:suppress_equal_addresses=0:log_path=$reports_dir/report"
        skipped_gtests=()
        for entry in "${TSAN_SKIPPED_GTESTS[@]}"; do
            skipped_gtests+=("${entry%%:*}")
        done
        if ((${#skipped_gtests[@]})); then
            negative="$(IFS=':'; echo "${skipped_gtests[*]}")"
            export GTEST_FILTER="-$negative"
            # The scenario tests are registered one by one ("Suite.Test"): CTest leaves those out itself.
            for name in "${skipped_gtests[@]}"; do
                name="${name//./\\.}"
                TSAN_SKIPPED_TESTS+=("^${name//\*/.*}\$")
            done
        fi
        # The counter runs several times slower under the runtime: the simulated counter's steps get four times
        # their time-outs (a wait that never comes true still ends).
        export VELMORA_SIM_WAIT_SCALE=4
        excluded="$(IFS='|'; echo "${TSAN_SKIPPED_TESTS[*]}")"
        test_filter=(-E "$excluded")
        ;;
    *)
        echo "sanitize.sh: unknown sanitizer '$kind' (address or thread)" >&2
        exit 2
        ;;
esac

# Warnings are checked by the plain build; a sanitizer build must not stop on the extra ones the
# instrumentation makes the compiler see. It keeps the unity batches and precompiled headers of the plain build
# (a file that compiles only beside the others of its batch is found by scripts/compile_alone.py); the build
# folder's cache of earlier choices is overridden, so an older folder configured without them follows.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELMORA_WERROR=OFF -DVELMORA_TEST_TIMEOUT=3600 \
    -DVELMORA_UNITY_BUILD=ON -DVELMORA_PRECOMPILED_HEADERS=ON \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
# -k 0: every file that fails is listed in one run.
cmake --build "$build_dir" -j "$jobs" -- -k 0

export VELMORA_DATA_DIR="$root/data"
# Death tests re-run the test binary instead of forking it: a fork taken while the fake servers' threads hold the
# sanitizer allocator's locks leaves the child waiting on them for ever.
export GTEST_DEATH_TEST_STYLE=threadsafe
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${test_filter[@]}" || status=$?
if [[ "$kind" == thread ]]; then
    python3 "$supp/tsan_reports.py" "$reports_dir" || status=1
fi
exit "$status"
