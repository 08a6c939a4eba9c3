#!/bin/sh
# GNOME on real dconf, by hand (after building the linux preset): a whole run
# of folderwall in a folder of 300 pictures, which checks and sets one, against
# the shell loop other wallpaper tools amount to, one `gsettings set` of
# picture-uri and picture-uri-dark per picture. Runs alternate, one of each
# per round, in a private D-Bus session and HOME; prints each command's
# median and the median of the per-round ratios.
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
folder="$work/pictures"
mkdir "$folder"
convert -size 1920x1080 gradient:'#0f2027-#2c5364' "$work/one.jpg"
i=1
while [ $i -le $pictures ]; do
  cp "$work/one.jpg" "$folder/wallpaper $i.jpg"
  i=$((i + 1))
done

# The loop, with the URIs other tools paste together.
cat >"$work/loop.sh" <<LOOP
for picture in "$folder"/*.jpg; do
  gsettings set org.gnome.desktop.background picture-uri "'file://\$picture'"
  gsettings set org.gnome.desktop.background picture-uri-dark "'file://\$picture'"
done
LOOP

# Both reach dconf, or the comparison means nothing.
(cd "$folder" && XDG_CURRENT_DESKTOP=GNOME "$program")
echo "folderwall set: $(gsettings get org.gnome.desktop.background picture-uri)"
sh "$work/loop.sh"
echo "loop set last:  $(gsettings get org.gnome.desktop.background picture-uri)"

echo "== $rounds rounds, $pictures pictures, one run of each per round"
round=1
: >"$work/times"
while [ $round -le "$rounds" ]; do
  (cd "$folder" && XDG_CURRENT_DESKTOP=GNOME hyperfine -N --runs 1 --style none \
    --export-csv "$work/round.csv" "$program" "sh $work/loop.sh" >/dev/null 2>&1)
  # CSV rows: command,mean,stddev,median,user,system,min,max (seconds).
  awk -F, 'NR == 2 { a = $2 } NR == 3 { b = $2 } END { print a, b, b / a }' \
    "$work/round.csv" >>"$work/times"
  round=$((round + 1))
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
folderwall_s=$(cut -d' ' -f1 "$work/times" | median)
loop_s=$(cut -d' ' -f2 "$work/times" | median)
ratio=$(cut -d' ' -f3 "$work/times" | median)
awk -v f="$folderwall_s" -v l="$loop_s" -v r="$ratio" -v n="$pictures" 'BEGIN {
  printf "folderwall, whole run:          %8.2f ms (median)\n", f * 1000
  printf "gsettings loop, %d pictures:   %8.0f ms (median), %.2f ms per picture\n", n, l * 1000, l * 1000 / n
  printf "median ratio loop / folderwall: %8.0fx\n", r
}'
