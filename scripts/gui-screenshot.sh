#!/bin/sh
# Takes docs/guiapp-main-window.png: the GUI compiler's main window under Xvfb after it converted
# the example POI file from its window. Needs the package xvfb (scripts/packages.txt).
#     scripts/gui-screenshot.sh [build folder, default build]
set -eu
cd "$(dirname "$0")/.."
. scripts/screenshot-lib.sh
build=${1:-build}
screenshot_build "$build" guiapp_screenshot QVFCreatorApp
screenshot_run :57 800x600x24 "$build/tests/guiapp/guiapp_screenshot" \
    examples/gui-speedcams-6-germany-austria.csv docs/guiapp-main-window.png
echo "docs/guiapp-main-window.png written"
