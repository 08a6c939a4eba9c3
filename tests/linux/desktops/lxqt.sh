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
start_work lxqt

draws_desktop() {
  gdbus call --session -d org.pcmanfm.PCManFM -o /Application \
    -m org.freedesktop.DBus.Properties.Get org.pcmanfm.Application \
    desktopManagerEnabled | grep -q true
}

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
started "$xvfb_pid"
start_openbox "$work/openbox.log"

export XDG_CONFIG_DIRS=/etc:/etc/xdg:/usr/share
export XDG_CURRENT_DESKTOP=LXQt DESKTOP_SESSION=lxqt
pcmanfm-qt --desktop --profile=lxqt >"$work/pcmanfm-qt.log" 2>&1 &
started $!
export FOLDERWALL_DESKTOP_PID=$!
wait_for "$!" "$work/pcmanfm-qt.log" draws_desktop

export TMPDIR="$work"
"$@"
