#!/bin/sh
# XFCE, by hand: one whole folderwall run against what a user runs instead,
# one `xfconf-query -s` for each last-image property, and against the floor,
# one GDBus SetProperty call for each (bench/floors/gdbus_floor). Two
# folders take turns, so every run stores a new path (each command is first
# checked to store both); runs interleave in a random order every round
# (bench/interleave), medians over the rounds.
# Usage: bench/xfce_bench.sh [FOLDERWALL] [ROUNDS] [RUNS]
# Needs Xvfb, xfconf, xfwm4 and xfdesktop, run on a free X display in a
# private session (tests/linux/desktops/xfce.sh). A run is timed until its
# process ends; xfdesktop then shows the change, untimed, before the next
# run starts (xfdesktop 4.18 aborts under changes back to back).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FOLDERWALL_XFCE_WORKSPACES:-}" ]; then
  program=$(realpath "${1:-$here/../build/linux/folderwall}")
  exec "$here/../tests/linux/desktops/xfce.sh" --workspaces 4 \
    "$0" "$program" "${2:-15}" "${3:-10}"
fi
program=$1 rounds=$2 runs=$3
bench=$(realpath "$here/../build/linux/bench")
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
colour_a=2060a0 colour_b=a06020
for side in a b; do
  mkdir "$work/$side"
  convert -size 16x16 "xc:#$([ $side = a ] && echo $colour_a || echo $colour_b)" \
    "$work/$side/picture.png"
done
export XDG_CURRENT_DESKTOP=XFCE
# The first run makes the last-image properties xfdesktop reads.
(cd "$work/a" && FOLDERWALL_X_MODULE_DIR=${program%/*} "$program")
properties=$(xfconf-query -c xfce4-desktop -l | grep '/last-image$')
echo "last-image properties: $(echo "$properties" | wc -l)"
set --
for p in $properties; do
  [ $# -gt 0 ] && set -- "$@" '&&'
  set -- "$@" xfconf-query -c xfce4-desktop -p "$p" -s %P
done
set -- :: folderwall "FOLDERWALL_X_MODULE_DIR=${program%/*}" "$program" \
  :: "xfconf-query -s each" "$@" \
  :: "floor: GDBus SetProperty each" "$bench/floors/gdbus_floor" \
  org.xfce.Xfconf /org/xfce/Xfconf org.xfce.Xfconf SetProperty %P
for p in $properties; do
  set -- "$@" "('xfce4-desktop', '$p', <'%s'>)"
done
# Each command must store the picture in every property, from the other
# folder's, or the comparison means nothing; xfdesktop gets time to draw
# between changes.
store() {
  for p in $properties; do xfconf-query -c xfce4-desktop -p "$p" -s "$1"; done
  sleep 0.3
}
stores() {
  for p in $properties; do
    [ "$(xfconf-query -c xfce4-desktop -p "$p")" = "$2" ] || {
      echo "xfce_bench.sh: $1 did not store $2 in $p" >&2
      exit 1
    }
  done
  sleep 0.3
}
floor() {
  picture=$1
  set --
  for p in $properties; do set -- "$@" "('xfce4-desktop', '$p', <'%s'>)"; done
  "$bench/floors/gdbus_floor" org.xfce.Xfconf /org/xfce/Xfconf \
    org.xfce.Xfconf SetProperty "$picture" "$@"
}
for side in a b; do
  picture=$work/$side/picture.png
  other=$work/$([ $side = a ] && echo b || echo a)/picture.png
  store "$other"
  (cd "$work/$side" && FOLDERWALL_X_MODULE_DIR=${program%/*} "$program")
  stores folderwall "$picture"
  store "$other"
  for p in $properties; do xfconf-query -c xfce4-desktop -p "$p" -s "$picture"; done
  stores xfconf-query "$picture"
  store "$other"
  floor "$picture"
  stores "the floor" "$picture"
done
"$bench/interleave" --rounds "$rounds" --runs "$runs" \
  --settle $colour_a $colour_b \
  "$work/a" "$work/a/picture.png" "$work/b" "$work/b/picture.png" "$@"
