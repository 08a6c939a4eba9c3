#!/bin/sh
# By hand, after building: on Xorg's dummy driver with 2560x1440 beside
# 1920x1080 (tests/linux/desktops/xorg.sh mixed; as root), what a run costs
# plain (one picture, each monitor its crop) and with --per-monitor (a
# picture each), beside feh and xwallpaper giving each monitor its own
# picture: the median wall time of RUNS runs, on 4000x3000 JPEGs and on
# 400x300 PNGs. Two folders of two pictures take turns, so every run
# paints something new.
# Usage: bench/x11_per_monitor_bench.sh [BUILD_DIR] [RUNS]
# Needs xserver-xorg-video-dummy, imagemagick, feh, xwallpaper.
set -eu
if [ -z "${FOLDERWALL_XVFB_PID:-}" ]; then
  cd "$(dirname "$0")/.."
  build=$(cd "${1:-build/linux}" && pwd)
  exec sh tests/linux/desktops/xorg.sh mixed \
    sh "$(pwd)/bench/x11_per_monitor_bench.sh" "$build" "${2:-11}"
fi
build=$1 runs=$2
export FOLDERWALL_X_MODULE_DIR="$build"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY
export XDG_STATE_HOME="$TMPDIR/state"

# The median of RUNS runs of a command given the folder taking its turn.
median_us() {
  times='' n=0
  while [ $n -lt "$runs" ]; do
    side=$([ $((n % 2)) = 0 ] && echo a || echo b)
    start=$(date +%s%N)
    "$@" "$TMPDIR/$kind/$side" >/dev/null 2>&1
    end=$(date +%s%N)
    times="$times $(((end - start) / 1000))"
    n=$((n + 1))
  done
  # shellcheck disable=SC2086  # one word per run
  printf '%s\n' $times | sort -n | sed -n "$(((runs + 1) / 2))p"
}
folderwall_plain() { (cd "$1" && "$build/folderwall"); }
folderwall_each() { (cd "$1" && "$build/folderwall" --per-monitor); }
feh_each() { feh --no-fehbg --bg-fill "$1"/1.* "$1"/2.*; }
xwallpaper_each() {
  xwallpaper --output DUMMY0 --zoom "$1"/1.* --output DUMMY1 --zoom "$1"/2.*
}

for kind in jpeg png; do
  for side in a b; do
    mkdir -p "$TMPDIR/$kind/$side"
    for i in 1 2; do
      colour=$([ "$side" = a ] && echo "red-blue" || echo "green-yellow")
      if [ "$kind" = jpeg ]; then
        convert -size 4000x3000 "gradient:$colour" -swirl $((i * 90)) \
          "$TMPDIR/$kind/$side/$i.jpg"
      else
        convert -size 400x300 "gradient:$colour" -swirl $((i * 90)) \
          "$TMPDIR/$kind/$side/$i.png"
      fi
    done
  done
  for setter in folderwall_plain folderwall_each feh_each xwallpaper_each; do
    echo "$kind $setter: median $(median_us $setter) us of $runs"
  done
done
