#!/bin/sh
# A bare X server (Xvfb), alone or under a window manager, in a private
# session; runs a command against it and ends both.
# Usage: x11.sh "XVFB SCREEN OPTIONS" none|i3|openbox COMMAND [ARG...]
# The command gets DISPLAY, FOLDERWALL_XVFB_PID and FOLDERWALL_X11_WM.
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
screens=$1 wm=$2
shift 2
start_work x11

# shellcheck disable=SC2086
start_xvfb "$work/xvfb.log" $screens
started "$xvfb_pid"

case $wm in
  none) ;;
  i3)
    # No bar {} block: i3bar would cover part of the screen.
    printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$work/i3.config"
    i3 -c "$work/i3.config" >"$work/wm.log" 2>&1 &
    started $!
    wait_for "$!" "$work/wm.log" wm_is_running
    ;;
  openbox)
    start_openbox "$work/wm.log"
    ;;
  *)
    echo "x11.sh: unknown window manager $wm" >&2
    exit 64
    ;;
esac

export FOLDERWALL_XVFB_PID="$xvfb_pid" FOLDERWALL_X11_WM="$wm"
export TMPDIR="$work"
"$@"
