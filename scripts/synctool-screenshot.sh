#!/bin/sh
# Takes docs/synctool-main-dialog.png: the sync tool's main dialog under Xvfb, filled from a fake
# POI service on 127.0.0.1. Needs the package xvfb (scripts/packages.txt).
#     scripts/synctool-screenshot.sh [build folder, default build]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target synctool_screenshot
display=:58
Xvfb "$display" -screen 0 800x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT INT TERM
sleep 1
mkdir -p docs
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/synctool_app/synctool_screenshot" docs/synctool-main-dialog.png
echo "docs/synctool-main-dialog.png written"
