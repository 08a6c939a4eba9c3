#!/bin/sh
# GNOME on real dconf, by hand (after building the linux preset): a whole run
# of folderwall in a folder of 300 pictures, which checks and sets one, against
# the shell loop other wallpaper tools amount to, one `gsettings set` of
# picture-uri and picture-uri-dark per picture. Two folders take turns, so
# every run is a change; one run of each per round, in a random order
# (bench/interleave), in a private D-Bus session and HOME; prints each
# command's median and the median of the per-round ratios.
# Usage: bench/gsettings_bench.sh [ROUNDS] [FOLDERWALL]
set -eu
cd "$(dirname "$0")/.."

# Never the user's own dconf: always a private session.
# (private-session marks its sessions with FOLDERWALL_PRIVATE_SESSION.)
[ -n "${FOLDERWALL_PRIVATE_SESSION:-}" ] ||
  exec tests/linux/desktops/private-session "$0" "$@"

rounds=${1:-15}
program=$(realpath "${2:-build/linux/folderwall}")
pictures=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 300 real 1920x1080 pictures, as a wallpaper folder would hold.
convert -size 1920x1080 gradient:'#0f2027-#2c5364' "$work/one.jpg"
for side in a b; do
  mkdir "$work/$side"
  i=1
  while [ $i -le $pictures ]; do
    cp "$work/one.jpg" "$work/$side/wallpaper $i.jpg"
    i=$((i + 1))
  done
done

# The loop over the folder it runs in, with the URIs other tools paste
# together.
cat >"$work/loop.sh" <<'LOOP'
for picture in "$PWD"/*.jpg; do
  gsettings set org.gnome.desktop.background picture-uri "'file://$picture'"
  gsettings set org.gnome.desktop.background picture-uri-dark "'file://$picture'"
done
LOOP
export XDG_CURRENT_DESKTOP=GNOME
"build/linux/bench/interleave" --rounds "$rounds" --warmup 1 \
  "$work/a" "$work/a/wallpaper 1.jpg" "$work/b" "$work/b/wallpaper 1.jpg" \
  :: folderwall "FOLDERWALL_X_MODULE_DIR=${program%/*}" "$program" \
  :: "gsettings loop, $pictures pictures" sh "$work/loop.sh"
