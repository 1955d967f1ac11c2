#!/usr/bin/env bash
# Refreshes the editor screenshots in docs/: the editor at Small, Medium and X-Large, with the
# settings strip open (Medium and Small), the preset list and the preset menu open, the about box,
# and the dialogs (the overwrite question, the save dialog, an alert) over the editor. Runs the real-window screenshot test under a
# private Xvfb server, with the factory presets in a preset folder inside the build tree.
#   tests/gui/make_screenshots.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
mkdir -p "$build/test-home"
HOME="$build/test-home" BASALT_SCREENSHOT_DIR="$root/docs" BASALT_FACTORY_PRESETS="$root/presets/Ver.1.0.0" \
  bash "$root/tests/gui/with_xvfb.sh" "$build/tests/basalt-tests" --gtest_filter='TopPanelScreenshots.*'
