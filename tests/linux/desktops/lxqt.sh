#!/bin/sh
# LXQt's desktop as an LXQt session starts it: Xvfb, openbox and
# pcmanfm-qt --desktop --profile=lxqt, with XDG_CONFIG_DIRS as startlxqt sets
# it, in a private session; runs a command against it and ends everything.
# Usage: lxqt.sh COMMAND [ARG...]
# The command gets DISPLAY, XDG_CURRENT_DESKTOP=LXQt, DESKTOP_SESSION=lxqt
# and FOLDERWALL_DESKTOP_PID (pcmanfm-qt's, which it may stop).
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-lxqt.XXXXXX")
pids=

stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

wm_is_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

draws_desktop() {
  gdbus call --session -d org.pcmanfm.PCManFM -o /Application \
    -m org.freedesktop.DBus.Properties.Get org.pcmanfm.Application \
    desktopManagerEnabled | grep -q true
}

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
pids=$xvfb_pid
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$! $pids"
wait_for "$!" "$work/openbox.log" wm_is_running

export XDG_CONFIG_DIRS=/etc:/etc/xdg:/usr/share
export XDG_CURRENT_DESKTOP=LXQt DESKTOP_SESSION=lxqt
pcmanfm-qt --desktop --profile=lxqt >"$work/pcmanfm-qt.log" 2>&1 &
pids="$! $pids"
export FOLDERWALL_DESKTOP_PID=$!
wait_for "$!" "$work/pcmanfm-qt.log" draws_desktop

export TMPDIR="$work"
"$@"
