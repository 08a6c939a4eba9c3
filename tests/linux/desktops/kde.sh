#!/bin/sh
# Runs a command against KDE Plasma: Xvfb outside a PID namespace (it writes
# its PID into the lock file), and inside one a private D-Bus session (so
# that the helpers the bus starts, kactivitymanagerd, kded5, kglobalaccel5,
# die with it) and plasmashell, whose desktops are up before the command
# starts. The command gets DISPLAY, FOLDERWALL_PLASMA_PID and
# FOLDERWALL_KDE_SH, this script, to start the shell again after ending it
# (a kiosk lock is read only at start):
#   "$FOLDERWALL_KDE_SH" --start-shell   prints the new shell's PID.
# With --wayland, the shell runs on Plasma's own Wayland compositor,
# kwin_wayland --virtual (Plasma 6), inside the namespace, instead of Xvfb:
# the command gets WAYLAND_DISPLAY and no DISPLAY. --on-display uses the X
# server DISPLAY names (xorg.sh's two monitors) instead of an Xvfb.
# Usage: kde.sh [--wayland | --on-display] COMMAND [ARG...]
set -eu
. "$(dirname "$0")/lib.sh"

# plasmashell's answer to a script, or a failure while nobody serves it.
evaluate() {
  gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
    --method org.kde.PlasmaShell.evaluateScript "$1"
}
# Right after the start the shell may see no desktop yet. Under a kiosk lock
# it refuses every script: an answer all the same.
is_ready() {
  answer=$(evaluate 'print(desktops().length)' 2>&1) || true
  case $answer in
    "('0',)") return 1 ;;
    "('"*) return 0 ;;
    *"DBus.Error.Failed: Widgets are locked"*) return 0 ;;
    *) return 1 ;;
  esac
}
# Starts plasmashell in this session, its output in the private HOME (a log
# of its own for each start), and waits until it shows its desktops (or
# refuses scripts) and has logged the end of its start-up: before that a
# call waits behind the loading, 0.2 to 0.7 s on this loaded machine and
# more under more load, and a run's 5 s can pass. Sets shell_pid.
start_shell() {
  log="$HOME/plasmashell-$$.log"
  QT_LOGGING_RULES=kde.plasmashell.debug=true \
    plasmashell --no-respawn </dev/null >"$log" 2>&1 &
  shell_pid=$!
  # It needs 0.3 to 2 s alone, longer beside other test runs.
  wait_seconds=60 wait_for "$shell_pid" "$log" is_ready
  # Now and then the shell answers but never logs it: it is ready enough.
  wait_seconds=60 wait_for "$shell_pid" /dev/null \
    grep -q 'Plasma Shell startup completed' "$log" ||
    kill -0 "$shell_pid"
}

case ${1:-} in
  --start-shell)
    start_shell
    echo "$shell_pid"
    exit 0
    ;;
  --inside)
    shift
    if [ "$1" = --wayland ]; then
      shift
      # Its socket is in the private XDG_RUNTIME_DIR: no other run sees it.
      kwin_log="$HOME/kwin.log"
      kwin_wayland --virtual --no-lockscreen --socket wayland-folderwall \
        --width 1024 --height 768 </dev/null >"$kwin_log" 2>&1 &
      wait_seconds=60 wait_for "$!" "$kwin_log" test -S "$XDG_RUNTIME_DIR/wayland-folderwall"
      export WAYLAND_DISPLAY=wayland-folderwall QT_QPA_PLATFORM=wayland
      unset DISPLAY
      environment="{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'QT_QPA_PLATFORM': 'wayland'}"
    else
      environment="{'DISPLAY': '$DISPLAY'}"
    fi
    # The D-Bus-activated helpers take the bus daemon's environment, which
    # the private session started without the display.
    gdbus call --session --dest org.freedesktop.DBus \
      --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.UpdateActivationEnvironment \
      "$environment" >/dev/null
    start_shell
    export FOLDERWALL_PLASMA_PID="$shell_pid" FOLDERWALL_KDE_SH="$desktops_dir/kde.sh"
    "$@"
    exit
    ;;
esac

xvfb_pid=
inner=
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-kde.XXXXXX")
cleanup() {
  [ -z "$inner" ] || kill -KILL "$inner" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || stop_processes "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display=
if [ "${1:-}" = --on-display ]; then
  shift
  display=DISPLAY=$DISPLAY
elif [ "${1:-}" != --wayland ]; then
  start_xvfb "$work/xvfb.log" -screen 0 1024x768x24
  display=DISPLAY=$DISPLAY
fi

# The namespace's first process is the session; when it ends, the kernel
# kills what is left in it with SIGKILL. Its own /proc, so that the PIDs
# the command gets can be looked up there.
status=0
# shellcheck disable=SC2086  # $display is one word or none
unshare --pid --fork --kill-child --mount-proc "$desktops_dir/private-session" \
  env $display "$desktops_dir/kde.sh" --inside "$@" &
inner=$!
wait "$inner" || status=$?
inner=
exit "$status"
