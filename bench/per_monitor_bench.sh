#!/bin/sh
# By hand, after building: on a headless sway with two outputs (started as
# the sway tests start it, sway.sh --outputs 2), in a folder of 100 PNGs,
# what one run costs plain and with --per-monitor (plain, --next, --random):
# the pictures it opens and the messages it sends sway, counted with
# strace, and the median wall time of RUNS runs. Two folders take turns
# for the plain runs, so every run changes the background.
# Usage: bench/per_monitor_bench.sh [BUILD_DIR] [RUNS]
set -eu
if [ -z "${FOLDERWALL_SWAY_CWD:-}" ]; then
  cd "$(dirname "$0")/.."
  build=$(cd "${1:-build/linux}" && pwd)
  exec sh tests/linux/desktops/sway.sh --outputs 2 sh "$(pwd)/bench/per_monitor_bench.sh" \
    "$build" "${2:-9}"
fi
build=$1 runs=$2
program=$build/folderwall
png=iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR42mNQSFgARAwQCgAdjgSBqe440QAAAABJRU5ErkJggg==
for side in a b; do
  mkdir -m 755 "$TMPDIR/$side"
  i=0
  while [ $i -lt 100 ]; do
    printf '%s' "$png" | base64 -d >"$TMPDIR/$side/p$i.png"
    i=$((i + 1))
  done
  chmod 644 "$TMPDIR/$side"/*.png
done
export XDG_STATE_HOME="$TMPDIR/state"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION DISPLAY
for mode in "" "--per-monitor" "--per-monitor --next" "--per-monitor --random"; do
  # shellcheck disable=SC2086
  strace -f -qq -e trace=openat,sendto -o "$TMPDIR/trace" "$program" $mode "$TMPDIR/a"
  opened=$(grep -c '\.png", O_RDONLY' "$TMPDIR/trace" || true)
  sent=$(grep -c 'sendto(.*i3-ipc' "$TMPDIR/trace" || true)
  times=
  n=0
  while [ $n -lt "$runs" ]; do
    side=$([ $((n % 2)) = 0 ] && echo a || echo b)
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    "$program" $mode "$TMPDIR/$side"
    end=$(date +%s%N)
    times="$times $(((end - start) / 1000))"
    n=$((n + 1))
  done
  median=$(printf '%s\n' $times | sort -n | sed -n "$(((runs + 1) / 2))p")
  echo "${mode:-plain}: pictures opened $opened, messages to sway $sent, median ${median} us of $runs"
done
