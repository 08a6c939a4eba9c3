#!/bin/sh
# One folderwall run against each file manager's own command line, on LXQt
# (pcmanfm-qt --set-wallpaper PATH) and LXDE (pcmanfm --set-wallpaper PATH,
# which returns before the change is made), and against each one's floor
# (bench/floors): a GDBus setWallpaper call for LXQt, a raw request on
# pcmanfm's socket for LXDE. Every run is timed from its start until it has
# ended and the screen shows the new picture, on a flat 1920x1080 PNG and on
# a 1920x1080 photo (JPEG); two folders take turns, so every run is a
# change. Runs interleave in a random order every round (bench/interleave).
# Run by hand, after a build with the benchmarks:
#   bench/lx_bench.sh [BUILD_DIR] [ROUNDS] [FOLDERWALL...]
# Each desktop runs in the private session its start script gives it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FOLDERWALL_LX_BENCH:-}" ]; then
  build=$(realpath "${1:-$here/../build/linux}")
  rounds=${2:-21}
  shift 2 2>/dev/null || shift $#
  programs=
  for p in "${@:-$build/folderwall}"; do programs="$programs $(realpath "$p")"; done
  for desktop in lxqt lxde; do
    # shellcheck disable=SC2086
    FOLDERWALL_LX_BENCH=$desktop \
      "$here/../tests/linux/desktops/$desktop.sh" "$0" "$build" "$rounds" $programs
  done
  exit 0
fi
build=$1 rounds=$2 desktop=$FOLDERWALL_LX_BENCH
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-lx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Per kind, two folders of one picture each, a colour apiece at the centre.
convert -seed 7 -size 480x270 plasma:fractal -blur 0x2 -resize 1920x1080! \
  "$work/photo.ppm"
for colour in 2060a0 a06020; do
  mkdir -p "$work/flat-$colour" "$work/photo-$colour"
  convert -size 1920x1080 "xc:#$colour" "$work/flat-$colour/picture.png"
  convert "$work/photo.ppm" -fill "#$colour" -draw "rectangle 760,340 1160,740" \
    -quality 90 "$work/photo-$colour/picture.jpg"
done
subjects=0
commands=
# The binaries' paths hold no spaces.
programs=$*
for p in "$@"; do
  subjects=$((subjects + 1))
  # A build-tree program finds its modules beside it through this.
  commands="$commands :: folderwall$subjects FOLDERWALL_X_MODULE_DIR=${p%/*} $p"
done
display_number=${DISPLAY#*:}
socket="${XDG_RUNTIME_DIR:-$HOME/.cache}/pcmanfm-socket-${DISPLAY%%:*}-${display_number%%.*}"
for kind in flat photo; do
  picture=$([ $kind = flat ] && echo picture.png || echo picture.jpg)
  echo "== $desktop, $kind 1920x1080 $picture"
  i=0
  for p in $programs; do echo "folderwall$((i = i + 1)): $p"; done
  set -- --rounds "$rounds" --subjects "$subjects" --shown 2060a0 a06020 \
    ${FOLDERWALL_BENCH_RAW:+--raw "$FOLDERWALL_BENCH_RAW.$desktop.$kind"} \
    "$work/$kind-2060a0" "$work/$kind-2060a0/$picture" \
    "$work/$kind-a06020" "$work/$kind-a06020/$picture"
  case $desktop in
    lxqt)
      # shellcheck disable=SC2086
      "$build/bench/interleave" "$@" $commands \
        :: "pcmanfm-qt --set-wallpaper PATH" \
        pcmanfm-qt --profile=lxqt --set-wallpaper %P \
        :: "floor: GDBus setWallpaper" "$build/bench/floors/gdbus_floor" \
        org.pcmanfm.PCManFM /Application org.pcmanfm.Application setWallpaper \
        %P "('%s', 'stretch')" ;;
    lxde)
      # shellcheck disable=SC2086
      "$build/bench/interleave" "$@" $commands \
        :: "pcmanfm --set-wallpaper PATH" \
        pcmanfm --profile LXDE --set-wallpaper %P \
        :: "floor: raw socket request" "$build/bench/floors/pcmanfm_floor" \
        "$socket" %P ;;
  esac
done
