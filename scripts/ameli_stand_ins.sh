#!/usr/bin/env bash
# Writes the marked stand-ins of the official forms into data/ameli (or the folder given): builds the small
# qpdf tool of tools/ in the build folder and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT="${1:-data/ameli}"
cmake --build "$BUILD_DIR" --target velmora_ameli_stand_ins >/dev/null
rm -rf "$OUT/fiches" "$OUT/bon_grippe" "$OUT/bon_vaccin"
"$BUILD_DIR/tools/velmora_ameli_stand_ins" "$OUT"
echo "stand-ins written to $OUT"
