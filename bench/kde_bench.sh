#!/bin/sh
# KDE Plasma, by hand: one whole folderwall run against what a user runs
# instead, plasma-apply-wallpaperimage PATH and qdbus ... evaluateScript
# (each where installed), and against the floor, the same script in one
# GDBus evaluateScript call (bench/floors/gdbus_floor), on a real
# plasmashell under Xvfb in a private D-Bus session
# (tests/linux/desktops/kde.sh). Two folders take turns, so every run is a
# change; runs interleave in a random order every round (bench/interleave).
# Usage: bench/kde_bench.sh [FOLDERWALL] [ROUNDS] [FOLDERWALL...]
# (further FOLDERWALL binaries, a build before and after a change, are
# measured in the same rounds)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${FOLDERWALL_PLASMA_PID:-}" ]; then
  rounds=$2
  shift 2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  sleep 2  # let the first paint settle
  for side in a b; do
    mkdir "$work/$side"
    convert -size 1024x768 "xc:#$([ $side = a ] && echo 2060a0 || echo a06020)" \
      "$work/$side/picture.png"
  done
  script="var ds = desktops(); for (var i = 0; i < ds.length; ++i) {
  ds[i].wallpaperPlugin = 'org.kde.image';
  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
  ds[i].writeConfig('Image', 'file://%P'); } print(ds.length);"
  subjects=0
  for p in "$@"; do
    subjects=$((subjects + 1))
    set -- "$@" :: "folderwall$subjects" "FOLDERWALL_X_MODULE_DIR=${p%/*}" "$p"
    echo "folderwall$subjects: $p"
  done
  shift "$subjects"
  command -v plasma-apply-wallpaperimage >/dev/null &&
    set -- "$@" :: plasma-apply-wallpaperimage plasma-apply-wallpaperimage %P
  command -v qdbus >/dev/null &&
    set -- "$@" :: "qdbus evaluateScript" qdbus org.kde.plasmashell \
      /PlasmaShell org.kde.PlasmaShell.evaluateScript "$script"
  export XDG_CURRENT_DESKTOP=KDE
  "$here/build/linux/bench/interleave" --rounds "$rounds" --subjects "$subjects" \
    "$work/a" "$work/a/picture.png" "$work/b" "$work/b/picture.png" "$@" \
    :: "floor: GDBus evaluateScript" "$here/build/linux/bench/floors/gdbus_floor" \
    org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell evaluateScript %P \
    "(\"$(echo "$script" | sed 's/%P/%s/')\",)"
  exit 0
fi

folderwall=$(realpath "${1:-$here/build/linux/folderwall}")
rounds=${2:-21}
shift 2 2>/dev/null || shift $#
programs=$folderwall
for p in "$@"; do programs="$programs $(realpath "$p")"; done
# Its stderr is plasmashell's chatter.
# shellcheck disable=SC2086  # the binaries' paths hold no spaces
"$here/tests/linux/desktops/kde.sh" "$here/bench/kde_bench.sh" x \
  "$rounds" $programs 2>/dev/null
