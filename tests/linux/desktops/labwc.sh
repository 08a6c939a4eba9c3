#!/bin/sh
# Starts labwc headless, alone as many run it with no desktop, with N
# outputs (1 unless --outputs N), in a private session and a PID namespace
# of its own: every swaybg started against it, detached as it is, ends with
# the namespace. Runs a command with labwc's own environment for its
# children (WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP=labwc:wlroots, no DISPLAY)
# and FOLDERWALL_LABWC_PID, then ends everything.
# Usage: labwc.sh [--outputs N] COMMAND [ARG...]
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"

if [ "${1:-}" != --inside ]; then
  # Its own /proc, so that the PIDs the command sees are the namespace's.
  exec unshare --pid --fork --kill-child --mount-proc -- sh "$0" --inside "$@"
fi
shift
outputs=1
if [ "${1:-}" = --outputs ]; then
  outputs=$2
  shift 2
fi
start_work labwc
mkdir -p "$work/config/labwc"
# An empty config folder: no autostart, nothing drawn but labwc's own
# background.
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_HEADLESS_OUTPUTS=$outputs \
  labwc -C "$work/config/labwc" >"$work/labwc.log" 2>&1 &
labwc_pid=$!
started $labwc_pid
wayland_socket() {
  for socket in "$XDG_RUNTIME_DIR"/wayland-*; do
    [ -S "$socket" ] && basename "$socket" && return 0
  done
  return 1
}
wait_for "$labwc_pid" "$work/labwc.log" wayland_socket
WAYLAND_DISPLAY=$(wayland_socket)
export WAYLAND_DISPLAY
# Every output up and in the layout before the command reads it.
all_outputs() {
  [ "$(wlr-randr | grep -c '^HEADLESS-')" -ge "$outputs" ]
}
wait_for "$labwc_pid" "$work/labwc.log" all_outputs
unset DISPLAY DESKTOP_SESSION SWAYSOCK
export XDG_CURRENT_DESKTOP=labwc:wlroots FOLDERWALL_LABWC_PID=$labwc_pid
export TMPDIR="$work"
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
  echo "== labwc's log" >&2
  tail -n 40 "$work/labwc.log" >&2
fi
exit $status
