#!/usr/bin/env bash
# Draws the main window with an imported statement into a PNG.
#   tools/screenshot.sh [OUTPUT.png [EDITOR.png]] [--posted POSTED.png] [--purchase PURCHASE.png] [--about ABOUT.png] [--size WxH]
#   (default: build/corvane-window.png)
# EDITOR.png, when given, shows the row editor opened on a row; POSTED.png the
# window after the statement was sent to a corvane-tally-sim, with the report box;
# PURCHASE.png the purchase invoice window with an invoice read in; ABOUT.png the
# About box with the icon of each window; --size
# draws both windows at that size (1024x700: a small laptop screen).
# Runs without a display (Qt's offscreen platform); set SCREENSHOT_XVFB=1 to
# draw under Xvfb instead (needs the xvfb and xauth packages).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/corvane-window.png}"
[ -d build ] || cmake -S . -B build -G Ninja
cmake --build build --target corvane-screenshot
if [ "${SCREENSHOT_XVFB:-0}" = 1 ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/corvane-screenshot "$out" "${@:2}"
else
  QT_QPA_PLATFORM=offscreen build/bin/corvane-screenshot "$out" "${@:2}"
fi
