#!/bin/sh
# Runs a command against XFCE: Xvfb on a free display and, in a private
# session, xfconfd (started by the bus), xfwm4 with N workspaces (3 unless
# told; neither xfwm4's default 4 nor the no-window-manager 1) and xfdesktop,
# which has drawn once before the command starts. --on-display uses the X
# server DISPLAY names (xorg.sh's two monitors) instead of an Xvfb.
# Usage: xfce.sh [--workspaces N] [--without-xfdesktop] [--on-display]
#          COMMAND [ARG...]
# The command gets DISPLAY, FOLDERWALL_XFCE_WORKSPACES and
# FOLDERWALL_XFDESKTOP_PID (empty without xfdesktop).
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
workspaces=3 with_xfdesktop=1 own_display=1
while :; do
  case ${1:-} in
    --workspaces) workspaces=$2; shift 2 ;;
    --without-xfdesktop) with_xfdesktop=; shift ;;
    --on-display) own_display=; shift ;;
    *) break ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-xfce.XXXXXX")
xvfb_pid='' xfwm4_pid='' xfdesktop_pid=''

# xfconfd detaches from the bus daemon: end it by the bus's own record, and
# wait until it has written its files, before the private HOME goes.
stop_xfconfd() {
  xfconfd_pid=$(gdbus call --session -t 5 -d org.freedesktop.DBus \
    -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetConnectionUnixProcessID \
    org.xfce.Xfconf 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p') ||
    return 0
  [ -z "$xfconfd_pid" ] || stop_seconds=5 stop_processes "$xfconfd_pid"
}
stop() {
  # shellcheck disable=SC2086  # each is one PID or none
  stop_processes $xfdesktop_pid $xfwm4_pid $xvfb_pid
  stop_xfconfd
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

[ -z "$own_display" ] || start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
# GTK would start the accessibility bus, which outlives the session.
export NO_AT_BRIDGE=1

has_workspaces() {
  xprop -root _NET_NUMBER_OF_DESKTOPS | grep -qx "_NET_NUMBER_OF_DESKTOPS(CARDINAL) = $workspaces"
}
# xfdesktop sets _XROOTPMAP_ID after each redraw.
has_drawn() {
  xprop -root _XROOTPMAP_ID | grep -q 'pixmap id'
}

# Read by xfwm4 at start; only the xfwm4 channel, so the backdrop stays as
# fresh as the profile.
xfconf-query -c xfwm4 -p /general/workspace_count -n -t int -s "$workspaces"
xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
xfwm4_pid=$!
wait_for "$xfwm4_pid" "$work/xfwm4.log" has_workspaces
if [ -n "$with_xfdesktop" ]; then
  xfdesktop --sm-client-disable >"$work/xfdesktop.log" 2>&1 &
  xfdesktop_pid=$!
  wait_for "$xfdesktop_pid" "$work/xfdesktop.log" has_drawn
fi

export FOLDERWALL_XFCE_WORKSPACES="$workspaces"
export FOLDERWALL_XFDESKTOP_PID="$xfdesktop_pid"
"$@"
