#!/bin/sh
# LXQt's desktop as an LXQt session starts it: Xvfb, openbox and
# pcmanfm-qt --desktop --profile=lxqt, with XDG_CONFIG_DIRS as startlxqt sets
# it, in a private session; runs a command against it and ends everything.
# With --wayland, LXQt's Wayland session instead: labwc (headless) and
# pcmanfm-qt 2.x drawing the desktop on its layer shell; the command gets
# WAYLAND_DISPLAY, no DISPLAY, and XDG_CURRENT_DESKTOP=LXQt:labwc:wlroots.
# Usage: lxqt.sh [--wayland] COMMAND [ARG...]
# The command gets DISPLAY, XDG_CURRENT_DESKTOP=LXQt, DESKTOP_SESSION=lxqt
# and FOLDERWALL_DESKTOP_PID (pcmanfm-qt's, which it may stop), and
# FOLDERWALL_PCMANFM_QT_START, the script to start its own pcmanfm-qt with.
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
start_work lxqt
wayland=
if [ "${1:-}" = --wayland ]; then
  wayland=1
  shift
fi

export XDG_CONFIG_DIRS=/etc:/etc/xdg:/usr/share
if [ -n "$wayland" ]; then
  # The socket is in the private XDG_RUNTIME_DIR: no other run meets it.
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    labwc >"$work/labwc.log" 2>&1 &
  started $!
  wayland_socket() {
    for socket in "$XDG_RUNTIME_DIR"/wayland-*; do
      [ -S "$socket" ] && basename "$socket" && return 0
    done
    return 1
  }
  wait_for "$!" "$work/labwc.log" wayland_socket
  WAYLAND_DISPLAY=$(wayland_socket)
  export WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland
  export XDG_CURRENT_DESKTOP=LXQt:labwc:wlroots DESKTOP_SESSION=lxqt-wayland
  # D-Bus-activated helpers take the bus daemon's environment.
  gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'QT_QPA_PLATFORM': 'wayland'}" >/dev/null
else
  start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
  started "$xvfb_pid"
  start_openbox "$work/openbox.log"
  export XDG_CURRENT_DESKTOP=LXQt DESKTOP_SESSION=lxqt
fi
FOLDERWALL_DESKTOP_PID=$("$desktops_dir/pcmanfm-qt-start" \
  "$work/pcmanfm-qt.log" true pcmanfm-qt --desktop --profile=lxqt)
started "$FOLDERWALL_DESKTOP_PID"
export FOLDERWALL_DESKTOP_PID
export FOLDERWALL_PCMANFM_QT_START="$desktops_dir/pcmanfm-qt-start"

export TMPDIR="$work"
"$@"
