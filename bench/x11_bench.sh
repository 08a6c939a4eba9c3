#!/bin/sh
# Run by hand: the time of one folderwall run on a bare Xvfb, and the X
# server's memory (RSS) over 300 runs, first as shipped (each run frees the
# pixmap the one before left), then with the previous pixmap kept: removing
# ESETROOT_PMAP_ID before each run leaves the program no pixmap it may free,
# which is what a setter that never frees does.
# Usage: bench/x11_bench.sh PROGRAM [DISPLAY [WIDTHxHEIGHTxDEPTH]]
# Needs xvfb, x11-utils, imagemagick.
set -eu
program=$(realpath "$1")
display=${2:-:71}
screen=${3:-1920x1080x24}
runs=300
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-x11-bench.XXXXXX")
xvfb=

stop() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

start_server() {
  stop_server
  Xvfb "$display" -screen 0 "$screen" -noreset -nolisten tcp \
    >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  tries=0
  until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      cat "$work/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
  done
}

stop_server() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
}

rss_mb() {
  awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$xvfb/status"
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# Milliseconds of each of $2 runs in folder $1: median and mean.
time_runs() {
  : >"$work/times"
  i=0
  while [ "$i" -lt "$2" ]; do
    start=$(now_us)
    (cd "$1" && "$program")
    end=$(now_us)
    echo $((end - start)) >>"$work/times"
    i=$((i + 1))
  done
  sort -n "$work/times" | awk '{ t[NR] = $1; sum += $1 }
    END { printf "median %.1f ms, mean %.1f ms", t[int((NR + 1) / 2)] / 1000,
          sum / NR / 1000 }'
}

export DISPLAY="$display"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY SWAYSOCK
mkdir "$work/small" "$work/photo"
/usr/bin/convert -size 16x16 xc:'#3366cc' "$work/small/wall.png"
/usr/bin/convert -size 4000x3000 gradient:'#204080-#e0a040' -quality 90 \
  "$work/photo/wall.jpg"

start_server
echo "screen $screen on $display"
echo "16x16 PNG:          $(time_runs "$work/small" 50)"
echo "4000x3000 JPEG:     $(time_runs "$work/photo" 20)"

# Prints $2 and Xvfb's RSS after 1, 10, 100 and all runs, then how many
# runs set the wallpaper. $1: "keep" removes ESETROOT_PMAP_ID before each.
memory_runs() {
  start_server
  line="Xvfb RSS $(rss_mb) MB at start"
  i=0
  ok=0
  refused=
  while [ "$i" -lt "$runs" ]; do
    if [ "$1" = keep ]; then
      xprop -root -remove ESETROOT_PMAP_ID 2>/dev/null || true
    fi
    if (cd "$work/small" && "$program") 2>"$work/err"; then
      ok=$((ok + 1))
    elif [ -z "$refused" ]; then
      refused="; from run $((i + 1)) on: $(head -n 1 "$work/err")"
    fi
    i=$((i + 1))
    case $i in 1 | 10 | 100 | "$runs") line="$line, $(rss_mb) MB after $i" ;; esac
  done
  echo "$2 $line; $ok of $runs set$refused"
}

memory_runs free "as shipped:   "
memory_runs keep "never freeing:"
