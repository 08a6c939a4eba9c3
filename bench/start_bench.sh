#!/bin/sh
# GNOME on real dconf, by hand (after building the linux preset): one whole
# run of folderwall in a folder of 300 pictures against what a user runs
# instead, one `gsettings set` of picture-uri plus one of picture-uri-dark,
# and against the floors: the smallest C programs making the same change
# through GSettings (both keys, one change, synced) and as one dconf Change
# call. Two folders take turns, so every run is a real write (dconf skips an
# unchanged value). Runs interleave in a random order every round
# (bench/interleave); the figures are medians over the rounds, with each
# FOLDERWALL's ratio to every other command. Several FOLDERWALL binaries (a
# build before and after a change) are measured in the same rounds.
# Usage: bench/start_bench.sh [ROUNDS] [RUNS] [FOLDERWALL...]
set -eu
cd "$(dirname "$0")/.."

# Never the user's own dconf: always a private session.
# (private-session marks its sessions with FOLDERWALL_PRIVATE_SESSION.)
[ -n "${FOLDERWALL_PRIVATE_SESSION:-}" ] ||
  exec tests/linux/desktops/private-session "$0" "$@"

rounds=${1:-15}
runs=${2:-10}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- build/linux/folderwall
bench=$(realpath build/linux/bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 1920x1080 gradient:'#0f2027-#2c5364' "$work/one.jpg"
for side in a b; do
  mkdir "$work/$side"
  i=1
  while [ $i -le 300 ]; do
    cp "$work/one.jpg" "$work/$side/wallpaper-$i.jpg"
    i=$((i + 1))
  done
done
export XDG_CURRENT_DESKTOP=GNOME
set -- "$@" ::
subjects=0
commands=
for p in "$@"; do
  [ "$p" = :: ] && break
  p=$(realpath "$p")
  # Each must reach dconf, or the comparison means nothing.
  for side in a b; do
    (cd "$work/$side" && FOLDERWALL_X_MODULE_DIR=${p%/*} "$p")
    case $(gsettings get org.gnome.desktop.background picture-uri) in
      *"/$side/wallpaper-"*.jpg*) ;;
      *) echo "start_bench.sh: $p did not set the wallpaper" >&2; exit 1 ;;
    esac
  done
  subjects=$((subjects + 1))
  # A build-tree program finds its modules beside it through this.
  commands="$commands :: folderwall$subjects FOLDERWALL_X_MODULE_DIR=${p%/*} $p"
done
key=org.gnome.desktop.background
# shellcheck disable=SC2086  # the binaries' paths hold no spaces
"$bench/interleave" --rounds "$rounds" --runs "$runs" --subjects "$subjects" \
  "$work/a" "$work/a/wallpaper-1.jpg" "$work/b" "$work/b/wallpaper-1.jpg" \
  $commands \
  :: "gsettings set, both keys" gsettings set $key picture-uri "'file://%P'" \
  '&&' gsettings set $key picture-uri-dark "'file://%P'" \
  :: "floor: GSettings, both keys" "$bench/floors/gsettings_floor" "file://%P" \
  :: "floor: one dconf Change" "$bench/floors/dconf_change_floor" "file://%P"
for p in $commands; do
  case $p in /*) echo "folderwall$((n = ${n:-0} + 1)): $p" ;; esac
done
