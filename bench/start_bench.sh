#!/bin/sh
# GNOME on real dconf, by hand (after building the linux preset): one whole
# run of folderwall in a folder of 300 pictures against one `gsettings set`
# of picture-uri plus one of picture-uri-dark, the least any tool that sets
# both keys through gsettings pays for one picture. Side by side: in each
# round every command runs RUNS times in turn (hyperfine -N, no shell); the
# figure is the median over the rounds of folderwall's median divided by
# the sum of the two gsettings medians. Several FOLDERWALL binaries (say a
# build before and after a change) are measured in the same rounds.
# Usage: bench/start_bench.sh [ROUNDS] [RUNS] [FOLDERWALL...]
set -eu
cd "$(dirname "$0")/.."

# Never the user's own dconf: always a private session.
# (private-session marks its sessions with FOLDERWALL_PRIVATE_SESSION.)
[ -n "${FOLDERWALL_PRIVATE_SESSION:-}" ] ||
  exec tests/linux/desktops/private-session "$0" "$@"

rounds=${1:-9}
runs=${2:-40}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- build/linux/folderwall
programs=
for p in "$@"; do programs="$programs $(realpath "$p")"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folder="$work/pictures"
mkdir "$folder"
convert -size 1920x1080 gradient:'#0f2027-#2c5364' "$work/one.jpg"
i=1
while [ $i -le 300 ]; do
  cp "$work/one.jpg" "$folder/wallpaper $i.jpg"
  i=$((i + 1))
done
cd "$folder"
export XDG_CURRENT_DESKTOP=GNOME
set_uri="gsettings set org.gnome.desktop.background picture-uri 'file:///tmp/x.png'"
set_dark="gsettings set org.gnome.desktop.background picture-uri-dark 'file:///tmp/x.png'"
# Each must reach dconf, or the comparison means nothing.
for p in $programs; do
  gsettings set org.gnome.desktop.background picture-uri "'file:///none.png'"
  "$p"
  case $(gsettings get org.gnome.desktop.background picture-uri) in
    *wallpaper%20*.jpg*) ;;
    *) echo "start_bench.sh: $p did not set the wallpaper" >&2; exit 1 ;;
  esac
done

# Per round and per program, the program and the two calls right after each
# other, so that each ratio compares runs made under the same load; the
# programs take turns at going first.
order=$programs
round=1
while [ "$round" -le "$rounds" ]; do
  for p in $order; do
    hyperfine -N --warmup 3 --runs "$runs" --style none \
      --export-csv "$work/round.csv" "$p" "$set_uri" "$set_dark" >/dev/null 2>&1
    # CSV rows: command,mean,stddev,median,... (seconds).
    awk -F, -v p="$p" 'NR > 1 { m[NR - 1] = $4 }
      END { print p, m[1], m[2] + m[3], m[1] / (m[2] + m[3]) }' \
      "$work/round.csv" >>"$work/rounds"
  done
  # shellcheck disable=SC2086
  set -- $order
  first=$1
  shift
  order="$* $first"
  round=$((round + 1))
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "== $rounds rounds of $runs runs of each command, 300 pictures"
for p in $programs; do
  grep -F "$p " "$work/rounds" >"$work/mine"
  awk -v p="$p" -v f="$(cut -d' ' -f2 "$work/mine" | median)" \
    -v g="$(cut -d' ' -f3 "$work/mine" | median)" \
    -v r="$(cut -d' ' -f4 "$work/mine" | median)" 'BEGIN {
    printf "%s\n  whole run %.2f ms; both gsettings set %.2f ms; ratio %.3f (median of the rounds)\n", p, f * 1000, g * 1000, r }'
done
