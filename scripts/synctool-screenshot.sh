#!/bin/sh
# Takes docs/synctool-main-dialog.png: the sync tool's main dialog under Xvfb, filled from a fake
# POI service on 127.0.0.1. Needs the package xvfb (scripts/packages.txt).
#     scripts/synctool-screenshot.sh [build folder, default build]
set -eu
cd "$(dirname "$0")/.."
. scripts/screenshot-lib.sh
build=${1:-build}
screenshot_build "$build" synctool_screenshot
screenshot_run :58 800x700x24 "$build/tests/synctool_app/synctool_screenshot" docs/synctool-main-dialog.png
echo "docs/synctool-main-dialog.png written"
