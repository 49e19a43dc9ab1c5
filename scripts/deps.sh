#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Quiet when everything is there.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ make pkg-config ccache mold
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-translations-l10n
    libcurl4-openssl-dev libssl-dev
    nlohmann-json3-dev
    libspdlog-dev
    libqpdf-dev zlib1g-dev liblzma-dev libzbar-dev
    libqrencode-dev
    tesseract-ocr tesseract-ocr-eng
    libsqlite3-dev
    libcpp-httplib-dev
    fonts-liberation2 fonts-noto-color-emoji
    libicu-dev
    libboost-stacktrace-dev
    poppler-utils
    faketime libfaketime
    strace
    libbenchmark-dev linux-perf
    g++-mingw-w64-x86-64-posix wine64 xvfb xauth
)

# `deps.sh fuzz`: also clang with its libFuzzer and sanitizer runtimes, for make fuzz only (make test replays the
# seed corpora with the ordinary compiler).
if [ "${1:-}" = "fuzz" ]; then
    PACKAGES+=(clang-19 libclang-rt-19-dev)
fi

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg -s "$package" >/dev/null 2>&1; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=""
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo_cmd="sudo -n"
    else
        echo "deps.sh: these packages are missing and installing them needs root: ${missing[*]}" >&2
        echo "deps.sh: run 'sudo scripts/deps.sh' or install them with apt-get." >&2
        exit 1
    fi
else
    sudo_cmd=""
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
