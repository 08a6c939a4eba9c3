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

# Whether process PID is still running: a zombie, or a PID gone, is not. It
# reads /proc, so it serves for a child and for a daemon another started.
is_alive() {
  alive_state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$alive_state" ] && [ "$alive_state" != Z ]
}

# Ends each PID: SIGTERM, then SIGKILL to every one still running after
# stop_seconds (10 unless set); returns once all are gone (children reaped),
# or, should one outlast SIGKILL by 10 s (stuck in the kernel), says so.
# Usage: [stop_seconds=N] stop_processes PID...
stop_processes() {
  for stop_pid; do kill "$stop_pid" 2>/dev/null || true; done
  stop_wait=${stop_seconds:-10}
  for stop_signal in KILL none; do
    stop_end=$(($(date +%s) + stop_wait))
    stop_left=
    for stop_pid; do
      while is_alive "$stop_pid" && [ "$(date +%s)" -lt "$stop_end" ]; do
        sleep 0.05
      done
      ! is_alive "$stop_pid" || stop_left="$stop_left $stop_pid"
    done
    [ -n "$stop_left" ] || break
    if [ "$stop_signal" = none ]; then
      echo "$(basename "$0"): still running after SIGKILL:$stop_left" >&2
      return 0
    fi
    # shellcheck disable=SC2086  # a list of PIDs
    kill -KILL $stop_left 2>/dev/null || true
    stop_wait=10
  done
  for stop_pid; do wait "$stop_pid" 2>/dev/null || true; done
}

# Prints the display number an X server writes to FIFO (its -displayfd),
# waiting up to wait_seconds (30 unless set); fails if none came by then.
# Usage: [wait_seconds=N] read_display_number FIFO
read_display_number() {
  timeout "${wait_seconds:-30}" head -n 1 "$1" || true
}

# Starts Xvfb on a display number it picks itself (-displayfd), so that
# test runs at the same time never meet; exports DISPLAY and sets xvfb_pid.
# -noreset: without it the server resets when its last client leaves, and a
# painted background goes with it. An Xvfb that gives no number is ended.
# Usage: start_xvfb LOG [XVFB OPTION...]
start_xvfb() {
  xvfb_log=$1
  shift
  xvfb_fifo=$(mktemp -u "${TMPDIR:-/tmp}/folderwall-displayfd.XXXXXX")
  mkfifo "$xvfb_fifo"
  Xvfb -displayfd 3 "$@" -noreset -nolisten tcp 3>"$xvfb_fifo" >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  xvfb_number=$(read_display_number "$xvfb_fifo")
  rm -f "$xvfb_fifo"
  if [ -z "$xvfb_number" ]; then
    echo "$(basename "$0"): Xvfb did not start:" >&2
    cat "$xvfb_log" >&2
    stop_processes "$xvfb_pid"
    return 1
  fi
  export DISPLAY=":$xvfb_number"
}

# Processes a start script started, newest first; end_started ends them all
# (call it from the script's EXIT trap).
started_pids=
started() { started_pids="$1 $started_pids"; }
end_started() {
  # shellcheck disable=SC2086  # a list of PIDs
  stop_processes $started_pids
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
