# Shared by the desktop start scripts in this folder (sourced, not run).
# Each script starts one desktop in a private session, runs a command
# against it (a test binary, a benchmark, the demo) and ends everything it
# started.

desktops_dir=$(cd "$(dirname "$0")" && pwd)

# Re-runs the calling script inside private-session, once.
# Usage: in_private_session "$@"  (first thing in a start script)
in_private_session() {
  if [ -z "${FOLDERWALL_PRIVATE_SESSION:-}" ]; then
    exec "$desktops_dir/private-session" "$0" "$@"
  fi
}

# Polls COMMAND every 50 ms for up to wait_seconds (10 unless set); fails,
# with LOG shown, if it never succeeds or process PID ends first. The limit
# is on the clock: a COMMAND that itself waits (a D-Bus call to a peer that
# never answers) must not stretch it.
# Usage: [wait_seconds=N] wait_for PID LOG COMMAND [ARG...]
wait_for() {
  wait_pid=$1 wait_log=$2
  shift 2
  wait_end=$(($(date +%s) + ${wait_seconds:-10}))
  until "$@" >/dev/null 2>&1; do
    if [ "$(date +%s)" -gt "$wait_end" ] ||
      ! kill -0 "$wait_pid" 2>/dev/null; then
      echo "$(basename "$0"): gave up waiting for: $*" >&2
      [ ! -f "$wait_log" ] || cat "$wait_log" >&2
      return 1
    fi
    sleep 0.05
  done
}

# Starts Xvfb on a display number it picks itself (-displayfd), so that
# test runs at the same time never meet; exports DISPLAY and sets xvfb_pid.
# -noreset: without it the server resets when its last client leaves, and a
# painted background goes with it.
# Usage: start_xvfb LOG [XVFB OPTION...]
start_xvfb() {
  xvfb_log=$1
  shift
  xvfb_fifo=$(mktemp -u "${TMPDIR:-/tmp}/folderwall-displayfd.XXXXXX")
  mkfifo "$xvfb_fifo"
  Xvfb -displayfd 3 "$@" -noreset -nolisten tcp 3>"$xvfb_fifo" >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  xvfb_number=
  read -r xvfb_number <"$xvfb_fifo" || true
  rm -f "$xvfb_fifo"
  if [ -z "$xvfb_number" ]; then
    echo "$(basename "$0"): Xvfb did not start:" >&2
    cat "$xvfb_log" >&2
    return 1
  fi
  export DISPLAY=":$xvfb_number"
}

# Processes a start script started, newest first; end_started ends them all
# (call it from the script's EXIT trap).
started_pids=
started() { started_pids="$1 $started_pids"; }
end_started() {
  for pid in $started_pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $started_pids; do wait "$pid" 2>/dev/null || true; done
  # Those started through another script are not children: poll, 10 s each.
  for pid in $started_pids; do
    tries=0
    while ps -o stat= -p "$pid" 2>/dev/null | grep -qv Z && [ $tries -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
  done
}

# Makes the script's own folder, $work, and on exit ends what it started and
# removes the folder. Usage: start_work NAME
start_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-$1.XXXXXX")
  trap 'end_started; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM HUP
}

wm_is_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# Starts openbox, as LXDE and LXQt sessions do, and waits until it manages
# the screen. Usage: start_openbox LOG
start_openbox() {
  openbox --sm-disable >"$1" 2>&1 &
  started $!
  wait_for "$!" "$1" wm_is_running
}
