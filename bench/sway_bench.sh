#!/bin/sh
# By hand, after building: on a headless sway (started as the sway tests
# start it), one whole folderwall run in a folder of one picture against
# `swaymsg output '*' bg PATH fill` for the same picture, and against the
# floor, a raw i3-ipc client sending that command (bench/floors), on a flat
# PNG and on a photo. Two folders take turns, so every run changes the
# background; runs interleave in a random order every round
# (bench/interleave), medians over the rounds.
# Usage: bench/sway_bench.sh [BUILD_DIR] [ROUNDS] [RUNS] [FOLDERWALL...]
# SWAY_BENCH_KINDS=photo (or flat) measures one kind of picture only.
set -eu
if [ -z "${FOLDERWALL_SWAY_CWD:-}" ]; then
  cd "$(dirname "$0")/.."
  root=$(pwd)
  build=$(cd "${1:-build/linux}" && pwd)
  rounds=${2:-15} runs=${3:-10}
  shift 3 2>/dev/null || shift $#
  programs=
  for p in "${@:-$build/folderwall}"; do programs="$programs $(realpath "$p")"; done
  # shellcheck disable=SC2086
  exec sh "$root/tests/linux/desktops/sway.sh" sh "$root/bench/sway_bench.sh" \
    "$build" "$rounds" "$runs" $programs
fi

build=$1 rounds=$2 runs=$3
shift 3
# 1024x768 pictures that sway's user can read, two per kind: a flat PNG
# (a colour per folder) and a photo (JPEG, the second negated).
convert -seed 7 -size 256x192 plasma:fractal -blur 0x2 -resize 1024x768! \
  "$TMPDIR/photo.ppm"
for side in a b; do
  mkdir -m 755 "$TMPDIR/flat-$side" "$TMPDIR/photo-$side"
  convert -size 1024x768 "xc:#$([ $side = a ] && echo 336699 || echo 993366)" \
    "$TMPDIR/flat-$side/wall.png"
  negate=
  [ $side = b ] && negate=-negate
  convert "$TMPDIR/photo.ppm" ${negate:+"$negate"} -quality 90 \
    "$TMPDIR/photo-$side/wall.jpg"
  chmod 644 "$TMPDIR/flat-$side/wall.png" "$TMPDIR/photo-$side/wall.jpg"
done
subjects=0
commands=
for p in "$@"; do
  subjects=$((subjects + 1))
  # A build-tree program finds its modules beside it through this.
  commands="$commands :: folderwall$subjects FOLDERWALL_X_MODULE_DIR=${p%/*} $p"
  echo "folderwall$subjects: $p"
done
for kind in ${SWAY_BENCH_KINDS:-flat photo}; do
  picture=$([ $kind = flat ] && echo wall.png || echo wall.jpg)
  echo "== $kind 1024x768 $picture"
  # shellcheck disable=SC2086
  "$build/bench/interleave" --rounds "$rounds" --runs "$runs" \
    --subjects "$subjects" \
    "$TMPDIR/$kind-a" "$TMPDIR/$kind-a/$picture" \
    "$TMPDIR/$kind-b" "$TMPDIR/$kind-b/$picture" \
    $commands \
    :: "swaymsg output '*' bg PATH fill" swaymsg output '*' bg %P fill \
    :: "floor: raw i3-ipc client" "$build/bench/floors/i3ipc_floor" \
    "output * bg %P fill"
done
