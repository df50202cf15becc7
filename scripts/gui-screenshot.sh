#!/bin/sh
# Takes docs/guiapp-main-window.png: the GUI compiler's main window under Xvfb after it converted
# the example POI file from its window. Needs the package xvfb (scripts/packages.txt).
#     scripts/gui-screenshot.sh [build folder, default build]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target guiapp_screenshot QVFCreatorApp
display=:57
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT INT TERM
sleep 1
mkdir -p docs
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/guiapp/guiapp_screenshot" \
    examples/gui-speedcams-6-germany-austria.csv docs/guiapp-main-window.png
echo "docs/guiapp-main-window.png written"
