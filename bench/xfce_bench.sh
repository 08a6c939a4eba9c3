#!/bin/sh
# XFCE, by hand: one whole folderwall run against what a user runs instead,
# one `xfconf-query -s` for each last-image property, and against the floor,
# one GDBus SetProperty call for each (bench/floors/gdbus_floor). Two
# folders take turns, so every run stores a new path; runs interleave in a
# random order every round (bench/interleave), medians over the rounds.
# Usage: bench/xfce_bench.sh [FOLDERWALL] [ROUNDS] [RUNS]
# Needs Xvfb, xfconf and xfwm4. xfconfd and xfwm4 (4 workspaces) run on a
# free X display in a private session (tests/linux/desktops/xfce.sh);
# xfdesktop does not, since rapid changes make it abort and the redraw is
# not what is measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FOLDERWALL_XFCE_WORKSPACES:-}" ]; then
  program=$(realpath "${1:-$here/../build/linux/folderwall}")
  exec "$here/../tests/linux/desktops/xfce.sh" --workspaces 4 --without-xfdesktop \
    "$0" "$program" "${2:-15}" "${3:-10}"
fi
program=$1 rounds=$2 runs=$3
bench=$(realpath "$here/../build/linux/bench")
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
for side in a b; do
  mkdir "$work/$side"
  convert -size 16x16 "xc:#$([ $side = a ] && echo 2060a0 || echo a06020)" \
    "$work/$side/picture.png"
done
export XDG_CURRENT_DESKTOP=XFCE
# The first run makes the last-image properties of a fresh profile.
(cd "$work/a" && FOLDERWALL_X_MODULE_DIR=${program%/*} "$program")
properties=$(xfconf-query -c xfce4-desktop -l | grep '/last-image$')
echo "last-image properties: $(echo "$properties" | wc -l)"
set --
for p in $properties; do
  [ $# -gt 0 ] && set -- "$@" '&&'
  set -- "$@" xfconf-query -c xfce4-desktop -p "$p" -s %P
done
set -- "$@" :: "floor: GDBus SetProperty each" "$bench/floors/gdbus_floor" \
  org.xfce.Xfconf /org/xfce/Xfconf org.xfce.Xfconf SetProperty %P
for p in $properties; do
  set -- "$@" "('xfce4-desktop', '$p', <'%s'>)"
done
"$bench/interleave" --rounds "$rounds" --runs "$runs" \
  "$work/a" "$work/a/picture.png" "$work/b" "$work/b/picture.png" \
  :: folderwall "FOLDERWALL_X_MODULE_DIR=${program%/*}" "$program" \
  :: "xfconf-query -s each" "$@"
