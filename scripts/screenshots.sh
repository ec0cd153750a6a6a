#!/usr/bin/env bash
# Draws docs/tape_list.png, docs/volume_list.png and docs/file_list.png with
# the real program on Qt's offscreen platform, on samples/SAMPLE.TP, and
# docs/web_search.png: zendril-cli serve's search page in headless Chromium.
# BUILD_DIR names the build folder (build by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${BUILD_DIR:-build}
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target make_screenshots zendril_cli_program
QT_QPA_PLATFORM=offscreen "$build/bin/make_screenshots" "$top/samples/SAMPLE.TP" "$top/docs"

# The web interface on the sample, in a browser of its own that is gone after.
profile=$(mktemp -d)
"$build/bin/zendril-cli" serve "$top/samples/SAMPLE.TP" --listen 127.0.0.1:0 >"$profile/address" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$profile"' EXIT
for _ in $(seq 50); do grep -q http "$profile/address" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$profile/address")
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chromium --headless=new "${sandbox[@]}" --user-data-dir="$profile/chromium" --disable-background-networking \
  --no-first-run --hide-scrollbars --window-size=1000,520 --screenshot="$top/docs/web_search.png" \
  "${url}search?glob=*.EXE&dirs=0" 2>/dev/null
