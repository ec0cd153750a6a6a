#!/usr/bin/env bash
# Draws docs/tape_list.png, docs/volume_list.png and docs/file_list.png with
# the real program on Qt's offscreen platform, on samples/SAMPLE.TP.
# BUILD_DIR names the build folder (build by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${BUILD_DIR:-build}
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target make_screenshots
QT_QPA_PLATFORM=offscreen "$build/bin/make_screenshots" "$top/samples/SAMPLE.TP" "$top/docs"
