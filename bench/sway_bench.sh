#!/bin/sh
# By hand, after building: on a headless sway (started as the sway tests
# start it), one whole folderwall run in a folder of one picture against
# `swaymsg output '*' bg PATH fill` for the same picture. hyperfine runs them
# in ROUNDS rounds of RUNS runs each, swapping their order every round; the
# figure is the median of the rounds' medians.
# Usage: bench/sway_bench.sh [BUILD_DIR] [ROUNDS] [RUNS]
set -eu
if [ -z "${FOLDERWALL_SWAY_CWD:-}" ]; then
  cd "$(dirname "$0")/.."
  root=$(pwd)
  build=$(cd "${1:-build/linux}" && pwd)
  exec sh "$root/tests/linux/desktops/sway.sh" sh "$root/bench/sway_bench.sh" \
    "$build" "${2:-10}" "${3:-20}"
fi

build=$1
# A build-tree program finds its X module through this.
export FOLDERWALL_X_MODULE_DIR="${FOLDERWALL_X_MODULE_DIR:-$build}"
rounds=$2
runs=$3
folder="$TMPDIR/bench"
mkdir -m 755 "$folder"
# A 1024x768 picture that sway's user can read.
convert -size 1024x768 xc:'#336699' "$folder/wall.png"
chmod 644 "$folder/wall.png"
cd "$folder"
folderwall="$build/folderwall"
swaymsg_cmd="swaymsg output '*' bg $folder/wall.png fill"

results="$TMPDIR/results"
: >"$results"
round=1
while [ $round -le "$rounds" ]; do
  if [ $((round % 2)) -eq 1 ]; then
    set -- "$folderwall" "$swaymsg_cmd"
  else
    set -- "$swaymsg_cmd" "$folderwall"
  fi
  hyperfine -N --style none --warmup 3 --runs "$runs" \
    --export-csv "$TMPDIR/round.csv" "$@" >/dev/null
  # command,mean,stddev,median,...: keep each command's median.
  tail -n +2 "$TMPDIR/round.csv" | cut -d, -f1,4 >>"$results"
  round=$((round + 1))
done

median_ms() {
  grep -F "$1," "$results" | cut -d, -f2 | sort -g |
    awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f ms (%d rounds, range %.2f-%.2f)\n", m * 1000, NR, v[1] * 1000, v[NR] * 1000 }'
}
echo "folderwall, one picture:         $(median_ms "$folderwall")"
echo "swaymsg output '*' bg PATH fill: $(median_ms "$swaymsg_cmd")"
