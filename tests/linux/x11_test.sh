#!/bin/sh
# Starts Xvfb (and a window manager), runs a test binary against it once,
# then ends both. Run it inside private-session so the window manager writes
# only to a private HOME.
# Usage: x11_test.sh DISPLAY "XVFB SCREEN OPTIONS" none|i3|openbox TEST [ARG...]
set -eu
display=$1 screens=$2 wm=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-x11.XXXXXX")
pids=

stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# Polls a command for up to 10 s; prints the log and fails if it never
# succeeds or the process behind it ends.
wait_for() {
  pid=$1 log=$2
  shift 2
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "x11_test.sh: gave up waiting for: $*" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.05
  done
}

wm_is_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# -noreset: without it the server resets when its last client leaves and
# the painted background goes with it.
# shellcheck disable=SC2086
Xvfb "$display" $screens -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids=$xvfb
export DISPLAY="$display"
wait_for "$xvfb" "$work/xvfb.log" xdpyinfo

case $wm in
  none) ;;
  i3)
    # No bar {} block: i3bar would cover part of the screen.
    printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$work/i3.config"
    i3 -c "$work/i3.config" >"$work/wm.log" 2>&1 &
    pids="$! $pids"
    wait_for "$!" "$work/wm.log" wm_is_running
    ;;
  openbox)
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    pids="$! $pids"
    wait_for "$!" "$work/wm.log" wm_is_running
    ;;
  *)
    echo "x11_test.sh: unknown window manager $wm" >&2
    exit 64
    ;;
esac

export FOLDERWALL_XVFB_PID="$xvfb" FOLDERWALL_X11_WM="$wm"
export TMPDIR="$work"
"$@"
