#!/usr/bin/env bash
# Builds the tree under a sanitizer in a build folder of its own and runs its tests.
#
#   scripts/sanitize.sh address <build dir> [jobs]   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   scripts/sanitize.sh thread  <build dir> [jobs]   ThreadSanitizer, the tests of the threaded parts
#
# Any report fails the run: UBSan does not recover, ASan and TSan end the test with a non-zero status. The
# suppression files beside this script list third-party code only.
set -euo pipefail

kind="${1:?usage: sanitize.sh address|thread <build dir> [jobs]}"
build_dir="${2:?usage: sanitize.sh address|thread <build dir> [jobs]}"
jobs="${3:-$(nproc)}"
root="$(cd "$(dirname "$0")/.." && pwd)"
supp="$root/scripts/sanitizers"

# The test suites of the parts that run threads, picked by a word of the suite's name: the hub and its queued
# signals, the basket session and its timers, the log and folder watchers, the reading and monitor loops, the card
# worker and service, the print service and spooler, the rating senders, the health-data queue, the substitution
# and product-map loops, the named threads, events and barriers of core, child processes, and the program itself.
THREADED_SUITE_WORDS=(Thread Event Hub UiController ScanSession Watch Tailer Worker Service Queue Monitor Loop Rating
    Poll Spool Harvest Refresh Announce SuiviPatient Inventory Journal Program Shutdown Barrier ChildProcess
    CommandRunner TlsClient Ecouteur Facturation ScanLog)

case "$kind" in
    address)
        flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
        export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:abort_on_error=0"
        export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
        test_filter=()
        ;;
    thread)
        flags="-fsanitize=thread -fno-omit-frame-pointer"
        # die_after_fork=0: the program's process tests start it from a threaded test through QProcess, whose child
        # execs at once; the runtime's default kills any child of a threaded process that starts a thread.
        export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=0:die_after_fork=0"
        # Every suite whose name holds one of the words: inside each test executable through GoogleTest's filter
        # ("*Word*.*"), and among the tests registered one by one ("Suite.Test") through CTest's; the corpus
        # replays are no GoogleTest programs and stay out.
        suites="$(printf '*%s*.*:' "${THREADED_SUITE_WORDS[@]}")"
        export GTEST_FILTER="${suites%:}"
        words="$(IFS='|'; echo "${THREADED_SUITE_WORDS[*]}")"
        test_filter=(-R "^(test_[a-z_]+|[^.]*($words)[^.]*\..*)\$")
        ;;
    *)
        echo "sanitize.sh: unknown sanitizer '$kind' (address or thread)" >&2
        exit 2
        ;;
esac

# Warnings are checked by the plain build; a sanitizer build must not stop on the extra ones the
# instrumentation makes the compiler see.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELMORA_WERROR=OFF -DVELMORA_TEST_TIMEOUT=3600 \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$build_dir" -j "$jobs"

export VELMORA_DATA_DIR="$root/data"
# Death tests re-run the test binary instead of forking it: a fork taken while the fake servers' threads hold the
# sanitizer allocator's locks leaves the child waiting on them for ever.
export GTEST_DEATH_TEST_STYLE=threadsafe
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${test_filter[@]}"
