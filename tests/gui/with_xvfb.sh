#!/usr/bin/env bash
# Runs a command inside a private Xvfb server on a free display number, with DISPLAY and
# BASALT_REQUIRE_DISPLAY set. Fails if no server can be started.
#
# A bare X server has no window manager, so the EWMH and ICCCM atoms a window manager would
# register do not exist, and JUCE then sets window properties with atom 0 (BadAtom, fatal). The
# server is started without resets and the atoms are registered before the command runs.
#   with_xvfb.sh COMMAND [ARGS...]
set -uo pipefail

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "with_xvfb: Xvfb is not installed" >&2; exit 1; }

display=""
for n in $(seq 91 140); do
  [ -e "/tmp/.X$n-lock" ] && continue
  [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then display=":$n"; break 2; fi
    sleep 0.1
  done
  # This number was taken meanwhile, or the server died: try the next one.
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done

if [ -z "$display" ]; then
  echo "with_xvfb: could not start Xvfb" >&2
  exit 1
fi

atoms="WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING
  _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE
  _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_FRAME_EXTENTS
  _NET_WORKAREA _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN
  _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_RESIZE _MOTIF_WM_HINTS"
if ! DISPLAY="$display" /usr/bin/python3 - $atoms <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
for name in sys.argv[1:]:
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(display)
PY
then
  echo "with_xvfb: could not register the window-manager atoms" >&2
  exit 1
fi

echo "with_xvfb: Xvfb on $display"
DISPLAY="$display" BASALT_REQUIRE_DISPLAY=1 "$@"
