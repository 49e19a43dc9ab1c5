#!/usr/bin/env bash
# The Windows side of the platform layer on this machine: cross-built with mingw-w64 and run under Wine.
#   win32_tests.sh build <build-win folder> [jobs]   configure (once) and build test_platform_win32.exe
#   win32_tests.sh run <build-win folder>            run it with Wine under xvfb-run, in a Wine prefix of the
#                                                   build folder
# Without the cross compiler, Wine or xvfb-run, `build` says so and does nothing, and `run` ends with 77, which
# CTest reports as skipped.
set -euo pipefail

mode="${1:?build or run}"
build_dir="$(realpath -m "${2:?build folder}")"
jobs="${3:-2}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SKIPPED=77

find_wine() {
    command -v wine 2>/dev/null || command -v wine64 2>/dev/null || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true
}
find_wineserver() {
    command -v wineserver 2>/dev/null || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; } || true
}

missing_tools() {
    local missing=()
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
    [ -n "$(find_wine)" ] || missing+=(wine64)
    command -v xvfb-run >/dev/null 2>&1 || missing+=(xvfb)
    command -v xauth >/dev/null 2>&1 || missing+=(xauth)
    echo "${missing[*]}"
}

missing="$(missing_tools)"
case "$mode" in
build)
    if [ -n "$missing" ]; then
        echo "win32_tests.sh: the Windows build is left out, missing: $missing (scripts/deps.sh installs them)" >&2
        exit 0
    fi
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$source_dir/win32" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" -DVELMORA_WERROR=ON >/dev/null
    fi
    cmake --build "$build_dir" -j "$jobs" --target test_platform_win32
    ;;
run)
    if [ -n "$missing" ]; then
        echo "SKIPPED: the Windows tests need: $missing (scripts/deps.sh installs them)"
        exit $SKIPPED
    fi
    exe="$build_dir/test_platform_win32.exe"
    if [ ! -f "$exe" ]; then
        echo "SKIPPED: $exe is not built (make test builds it)"
        exit $SKIPPED
    fi
    export WINEPREFIX="$build_dir/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINE="$(find_wine)"
    export WINESERVER="$(find_wineserver)"
    shift 2
    cd "$build_dir"
    # The prefix is made first, on its own (a prefix whose making was cut short leaves Wine unable to load
    # kernel32.dll): made again once from scratch when its registry is missing afterwards. The Wine server of this
    # prefix is ended with the X server it talks to.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        for attempt in 1 2; do
            [ -f "$WINEPREFIX/system.reg" ] && break
            rm -rf "$WINEPREFIX"
            "$WINE" wineboot --init >/dev/null 2>&1
            "$WINESERVER" -w 2>/dev/null
        done
        "$WINE" "$0" "$@"; status=$?; "$WINESERVER" -k 2>/dev/null; exit $status' "$exe" --gtest_brief=1 "$@"
    ;;
*)
    echo "win32_tests.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
