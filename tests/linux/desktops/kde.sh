#!/bin/sh
# Runs a command against KDE Plasma's ground: Xvfb outside a PID namespace
# (it writes its PID into the lock file), and a private D-Bus session inside
# one, so that the helpers the bus starts (kactivitymanagerd, kded5,
# kglobalaccel5) die with it.
# Usage: kde.sh COMMAND [ARG...]
set -eu
. "$(dirname "$0")/lib.sh"
xvfb_pid=
inner=
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-kde.XXXXXX")
cleanup() {
  [ -z "$inner" ] || kill -KILL "$inner" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24

# The namespace's first process is the session; when it ends, the kernel
# kills what is left in it with SIGKILL.
status=0
unshare --pid --fork --kill-child "$desktops_dir/private-session" \
  env DISPLAY="$DISPLAY" "$@" &
inner=$!
wait "$inner" || status=$?
inner=
exit "$status"
