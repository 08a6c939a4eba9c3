#!/bin/sh
# One folderwall run against each file manager's own command line, on LXQt
# (pcmanfm-qt --set-wallpaper PATH) and LXDE (pcmanfm --set-wallpaper PATH,
# which returns before the change is made): each timed from its start until
# the screen shows the new picture, and until it ended. Every run changes
# the picture (two colours, alternating). Run by hand, after a build with
# the benchmarks:  bench/lx_bench.sh [BUILD_DIR] [RUNS]
# Each desktop runs in the private session its start script gives it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FOLDERWALL_LX_BENCH:-}" ]; then
  build=$(realpath "${1:-$here/../build/linux}")
  for desktop in lxqt lxde; do
    FOLDERWALL_LX_BENCH=$desktop \
      "$here/../tests/linux/desktops/$desktop.sh" "$0" "$build" "${2:-21}"
  done
  exit 0
fi
build=$1 runs=$2 desktop=$FOLDERWALL_LX_BENCH
# A build-tree program finds its X module through this.
export FOLDERWALL_X_MODULE_DIR="${FOLDERWALL_X_MODULE_DIR:-$build}"
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-lx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Screen-sized PNGs, so the colour on screen is exact.
for colour in 2060a0 a06020; do
  mkdir "$work/$colour"
  convert -size 1920x1080 "xc:#$colour" "$work/$colour/picture.png"
done
case $desktop in
  lxqt) set -- pcmanfm-qt --profile=lxqt --set-wallpaper ;;
  lxde) set -- pcmanfm --profile LXDE --set-wallpaper ;;
esac

: >"$work/folderwall.times"
: >"$work/cli.times"
colour=2060a0
for _ in $(seq "$runs"); do
  for side in folderwall cli; do
    colour=$([ "$colour" = 2060a0 ] && echo a06020 || echo 2060a0)
    if [ "$side" = folderwall ]; then
      (cd "$work/$colour" && "$build/bench/screen_time" "$colour" \
        "$build/folderwall") >>"$work/folderwall.times"
    else
      "$build/bench/screen_time" "$colour" "$@" "$work/$colour/picture.png" \
        >>"$work/cli.times" 2>/dev/null
    fi
  done
done

# Median of column $2 of file $1.
median() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{t[NR] = $1}
    END {printf "%.1f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'
}
echo "$desktop, median of $runs alternating runs each (ms): shown / ended"
echo "  folderwall:          $(median "$work/folderwall.times" 1) / $(median "$work/folderwall.times" 2)"
echo "  $1 --set-wallpaper: $(median "$work/cli.times" 1) / $(median "$work/cli.times" 2)"
