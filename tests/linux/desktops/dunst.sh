#!/bin/sh
# A notification daemon, dunst 1.9, on a private Xvfb in a private session;
# runs a command against it and ends both. dunst is started here, before the
# command: three daemons' service files claim org.freedesktop.Notifications,
# so activation would pick one of them. dconf is activated as usual.
# Usage: dunst.sh COMMAND [ARG...]
# The command gets DISPLAY and FOLDERWALL_DUNST_LOG (dunst's own output).
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
start_work dunst

# Asks the bus, not the name, so that asking never activates anything.
dunst_owns_the_name() {
  gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner org.freedesktop.Notifications
}

start_xvfb "$work/xvfb.log"
started "$xvfb_pid"

# Every notification kept and none merged into another, so that counting
# them tells how many were sent.
cat >"$work/dunstrc" <<'CONF'
[global]
    stack_duplicates = false
    history_length = 10000
    notification_limit = 0
    sticky_history = yes
CONF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
started $!
wait_for "$!" "$work/dunst.log" dunst_owns_the_name

export FOLDERWALL_DUNST_LOG="$work/dunst.log"
export TMPDIR="$work"
"$@"
