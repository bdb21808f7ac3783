#!/usr/bin/env bash
# Runs the in-process GUI tests that need a real X server (RealInputUnderX11)
# under a bare Xvfb, no window manager, with xdotool as the user.
# Usage: xvfb_gui.sh GUI_TESTS [BASRT_SNAP=FILE in the environment: a picture]
set -euo pipefail
tests="$1"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "xvfb_gui: $tool is not installed (tools/setup-deps)" >&2; exit 1; }
done
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='*RealInput*'
