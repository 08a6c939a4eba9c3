#!/bin/sh
# LXDE's desktop as an LXDE session starts it: Xvfb, openbox and
# pcmanfm --desktop --profile LXDE in a private session; runs a command
# against it and ends everything.
# Usage: lxde.sh COMMAND [ARG...]
# The command gets DISPLAY, XDG_CURRENT_DESKTOP=LXDE, DESKTOP_SESSION=LXDE
# and FOLDERWALL_DESKTOP_PID (pcmanfm's, which it may stop).
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
start_work lxde

# pcmanfm's screen-sized window, mapped; its socket is up by then. The tree
# lists windows not yet mapped too, and pcmanfm 1.4 (Debian 13) creates its
# window a while before it shows it.
draws_desktop() {
  desktop_window=$(xwininfo -root -tree |
    sed -n 's/^ *\(0x[0-9a-f]*\) .*("pcmanfm" "Pcmanfm")  1024x768+0+0.*/\1/p')
  [ -n "$desktop_window" ] &&
    xwininfo -id "$desktop_window" | grep -q 'Map State: IsViewable'
}

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
started "$xvfb_pid"
start_openbox "$work/openbox.log"

# GTK would start the accessibility bus, which outlives the session.
export NO_AT_BRIDGE=1
export XDG_CURRENT_DESKTOP=LXDE DESKTOP_SESSION=LXDE
pcmanfm --desktop --profile LXDE >"$work/pcmanfm.log" 2>&1 &
started $!
export FOLDERWALL_DESKTOP_PID=$!
wait_for "$!" "$work/pcmanfm.log" draws_desktop

export TMPDIR="$work"
"$@"
