#!/bin/sh
# By hand, after building, where labwc exists (Debian 13): on labwc alone,
# headless (started as the wlroots tests start it), one whole folderwall run
# in a folder of one picture, which ends once the picture shows on every
# output and the swaybg before it has ended, against swaybg started by hand
# the same way: `setsid -f swaybg -o '*' -i PATH -m fill`, grim read at the
# output's centre until it changes, then the old swaybg ended by its PID.
# Two folders take turns, so every run changes the screen; runs interleave
# in a random order every round (bench/interleave), medians over the rounds.
# Usage: bench/wlroots_bench.sh [BUILD_DIR] [ROUNDS] [RUNS] [FOLDERWALL...]
set -eu
if [ "${1:-}" = --by-hand ]; then
  # One change by hand: PATH is the picture; the screen is read where the
  # layout's first output has its centre.
  picture=$2 centre=$3
  shot() { grim -t ppm -g "$centre 1x1" - | tail -c 3 | od -An -tx1; }
  before=$(shot)
  old=$(pgrep -x swaybg || true)
  setsid -f swaybg -o '*' -i "$picture" -m fill </dev/null >/dev/null 2>&1
  while [ "$(shot)" = "$before" ]; do :; done
  # shellcheck disable=SC2086
  [ -z "$old" ] || kill $old
  exit 0
fi
if [ -z "${FOLDERWALL_LABWC_PID:-}" ]; then
  cd "$(dirname "$0")/.."
  root=$(pwd)
  build=$(cd "${1:-build/linux}" && pwd)
  rounds=${2:-15} runs=${3:-10}
  shift 3 2>/dev/null || shift $#
  programs=
  for p in "${@:-$build/folderwall}"; do programs="$programs $(realpath "$p")"; done
  # shellcheck disable=SC2086
  exec "$root/tests/linux/desktops/labwc.sh" sh "$root/bench/wlroots_bench.sh" \
    "$build" "$rounds" "$runs" $programs
fi

build=$1 rounds=$2 runs=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# The first output's centre, from wlr-randr's layout.
centre=$(wlr-randr | awk '
  /^[^ ]/ { n++ } n == 1 && /\(current\)/ { split($1, m, "x") }
  n == 1 && /Position:/ { split($2, p, ","); x = p[1]; y = p[2] }
  END { printf "%d,%d", x + m[1] / 2, y + m[2] / 2 }')
echo "centre of the first output: $centre"
convert -seed 7 -size 320x180 plasma:fractal -blur 0x2 -resize 1280x720! \
  "$TMPDIR/photo.ppm"
for side in a b; do
  mkdir "$TMPDIR/flat-$side" "$TMPDIR/photo-$side"
  convert -size 1280x720 "xc:#$([ $side = a ] && echo 336699 || echo 993366)" \
    "$TMPDIR/flat-$side/wall.png"
  negate=
  [ $side = b ] && negate=-negate
  convert "$TMPDIR/photo.ppm" ${negate:+"$negate"} -quality 90 \
    "$TMPDIR/photo-$side/wall.jpg"
done
subjects=0
commands=
for p in "$@"; do
  subjects=$((subjects + 1))
  commands="$commands :: folderwall$subjects FOLDERWALL_X_MODULE_DIR=${p%/*} $p"
  echo "folderwall$subjects: $p"
done
for kind in flat photo; do
  picture=$([ $kind = flat ] && echo wall.png || echo wall.jpg)
  echo "== $kind 1280x720 $picture"
  # shellcheck disable=SC2086
  "$build/bench/interleave" --rounds "$rounds" --runs "$runs" \
    --subjects "$subjects" \
    "$TMPDIR/$kind-a" "$TMPDIR/$kind-a/$picture" \
    "$TMPDIR/$kind-b" "$TMPDIR/$kind-b/$picture" \
    $commands \
    :: "swaybg by hand, until shown" sh "$here/wlroots_bench.sh" --by-hand \
    %P "$centre"
done
