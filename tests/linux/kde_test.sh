#!/bin/sh
# Runs a test binary against plasmashell: Xvfb on the first free display of
# :61-:63, outside the PID namespace (it writes its PID into the lock file),
# and a private D-Bus session inside one, so that the helpers the bus starts
# (kactivitymanagerd, kded5, kglobalaccel5) die with it.
# Usage: kde_test.sh PRIVATE_SESSION TEST_BINARY [ARG...]
set -eu
session=$1
shift
xvfb=
inner=
cleanup() {
  [ -z "$inner" ] || kill -KILL "$inner" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for n in 61 62 63; do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  while kill -0 "$xvfb" 2>/dev/null && ! xdpyinfo -display ":$n" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || break
    sleep 0.1
  done
  if xdpyinfo -display ":$n" >/dev/null 2>&1; then
    display=":$n"
    break
  fi
  kill "$xvfb" 2>/dev/null || true
  xvfb=
done
if [ -z "$xvfb" ]; then
  echo "kde_test.sh: no free X display among :61-:63" >&2
  exit 1
fi

# The namespace's first process is the session; when it ends, the kernel
# kills what is left in it with SIGKILL.
status=0
unshare --pid --fork --kill-child "$session" env DISPLAY="$display" "$@" &
inner=$!
wait "$inner" || status=$?
inner=
exit "$status"
