#!/bin/sh
# lib.sh's bounded stop and wait, which every start script in desktops/
# ends with: a process that ignores SIGTERM (a GNOME Shell that failed to
# start did) is killed after stop_seconds, child or not; one that ends on
# SIGTERM is not waited for longer; an X server that never writes its
# display number is given up on after wait_seconds.
# Usage: start_scripts_test.sh DESKTOPS_DIR
set -eu
. "$1/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-start-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

check() { # what, then the command
  what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

# Seconds since start, after running the command.
timed() {
  timed_start=$(date +%s)
  "$@"
  elapsed=$(($(date +%s) - timed_start))
}

gone() { ! is_alive "$1"; }
reaped() { [ ! -e "/proc/$1" ]; }
at_most() { [ "$elapsed" -le "$1" ]; }

# A child that ignores SIGTERM.
sh -c 'trap "" TERM; while :; do sleep 0.1; done' &
deaf=$!
stop_seconds=1 timed stop_processes "$deaf"
check "a child ignoring SIGTERM is gone" gone "$deaf"
check "a child ignoring SIGTERM is reaped" reaped "$deaf"
check "a child ignoring SIGTERM is killed within stop_seconds and a moment" at_most 3

# A child that ends on SIGTERM.
sleep 60 &
plain=$!
stop_seconds=30 timed stop_processes "$plain"
check "a child ending on SIGTERM is gone" gone "$plain"
check "a child ending on SIGTERM is not waited for longer" at_most 2

# A daemon another process started (not this shell's child), deaf too.
daemon=$(sh -c '(trap "" TERM; exec sleep 60) </dev/null >/dev/null 2>&1 & echo $!')
stop_seconds=1 timed stop_processes "$daemon" "$plain"
check "a daemon ignoring SIGTERM is gone" gone "$daemon"
check "a daemon ignoring SIGTERM is killed within stop_seconds and a moment" at_most 3

# An X server that opens its -displayfd but never writes a number.
mkfifo "$work/displayfd"
sleep 60 3>"$work/displayfd" &
silent=$!
wait_seconds=1 timed read_display_number "$work/displayfd" >"$work/number"
check "no display number is read from a silent server" test ! -s "$work/number"
check "a silent server is given up on after wait_seconds" at_most 3
stop_processes "$silent"

[ "$failures" -eq 0 ]
