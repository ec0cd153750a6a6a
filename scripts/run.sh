#!/usr/bin/env bash
# Builds the programs and starts Zendril on the bundled sample catalogue.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zendril keldorin tape_program
sample=SAMPLE.TP
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: Zendril runs on Qt's VNC platform." >&2
  echo "Connect a VNC viewer to localhost:5900 to reach its window (Ctrl+C here ends it)." >&2
  export QT_QPA_PLATFORM="vnc:size=1280x800:addr=127.0.0.1:port=5900"
fi
cd "$top/samples"
exec "$top/build/bin/zendril" "$sample"
