#!/bin/bash
# By hand, after building: one whole folderwall run on a bare Xvfb against
# the common setters doing the same fill (feh --bg-fill --no-fehbg,
# hsetroot -cover, xwallpaper --zoom), one process per run, on four
# pictures. Each round runs every setter once per picture, in a fresh random
# order; the figures are the medians over the rounds, and each setter's ratio
# to xwallpaper's. Every run changes the screen: the runs alternate between
# two versions of each picture (other colour, or mirrored).
# Usage: bench/x11_bench.sh [BUILD_DIR] [ROUNDS] [WIDTHxHEIGHTxDEPTH|xorg:LAYOUT]
# xorg:dual (or mixed, mirror) runs on Xorg's dummy driver with two monitors
# (tests/linux/desktops/xorg.sh; as root).
# Needs xvfb, imagemagick, feh, hsetroot, xwallpaper.
set -eu
if [ -z "${FOLDERWALL_XVFB_PID:-}" ]; then
  cd "$(dirname "$0")/.."
  root=$(pwd)
  build=$(cd "${1:-build/linux}" && pwd)
  screen=${3:-1920x1080x24}
  case $screen in
    xorg:*)
      exec sh "$root/tests/linux/desktops/xorg.sh" "${screen#xorg:}" \
        bash "$root/bench/x11_bench.sh" "$build" "${2:-15}" "$screen"
      ;;
  esac
  exec sh "$root/tests/linux/desktops/x11.sh" "-screen 0 $screen" \
    none bash "$root/bench/x11_bench.sh" "$build" "${2:-15}" "$screen"
fi

build=$1
# A build-tree program finds its X module through this.
export FOLDERWALL_X_MODULE_DIR="${FOLDERWALL_X_MODULE_DIR:-$build}"
rounds=$2
screen=$3
work="$TMPDIR/bench"
mkdir -p "$work"
pictures=(small.png photo.jpg large.jpg photo.png)
declare -A label=([small.png]="16x16 PNG" [photo.jpg]="4000x3000 JPEG"
  [large.jpg]="6000x4000 JPEG" [photo.png]="4000x3000 PNG")
# Photo-like content (a seeded plasma fractal), the same in every run.
# Two versions of each, a and b, of the same size and cost.
mkdir "$work/a" "$work/b"
convert -size 16x16 xc:'#3366cc' "$work/a/small.png"
convert -size 16x16 xc:'#cc6633' "$work/b/small.png"
convert -seed 7 -size 1000x750 plasma:fractal -blur 0x2 -resize 4000x3000! -depth 8 \
  "$work/a/base.ppm"
convert "$work/a/base.ppm" -flop "$work/b/base.ppm"
for v in a b; do
  convert "$work/$v/base.ppm" -quality 90 "$work/$v/photo.jpg"
  convert "$work/$v/base.ppm" "$work/$v/photo.png"
  convert "$work/$v/base.ppm" -resize 6000x4000! -quality 90 "$work/$v/large.jpg"
  rm "$work/$v/base.ppm"
  for p in "${pictures[@]}"; do
    mkdir "$work/$v/dir-$p"
    ln "$work/$v/$p" "$work/$v/dir-$p/$p"
  done
done

setters=(folderwall feh hsetroot xwallpaper)
# Runs setter $1 on version $3 (a or b) of picture $2 once.
run_setter() {
  case $1 in
    folderwall) (cd "$work/$3/dir-$2" && "$build/folderwall") ;;
    feh) feh --bg-fill --no-fehbg "$work/$3/$2" ;;
    hsetroot) hsetroot -cover "$work/$3/$2" >/dev/null ;;
    xwallpaper) xwallpaper --zoom "$work/$3/$2" ;;
  esac
}

declare -A times
for s in "${setters[@]}"; do
  for p in "${pictures[@]}"; do # warm the cache
    run_setter "$s" "$p" a
    run_setter "$s" "$p" b
  done
done
# Alternates a and b from one run to the next.
version=a
for ((round = 1; round <= rounds; round++)); do
  for p in "${pictures[@]}"; do
    for s in $(printf '%s\n' "${setters[@]}" | shuf); do
      version=$([ $version = a ] && echo b || echo a)
      start=$EPOCHREALTIME
      run_setter "$s" "$p" $version
      end=$EPOCHREALTIME
      times[$s,$p]+="$(((${end/./} - ${start/./}))) "
    done
  done
done

median_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n |
    awk '{ t[NR] = $1 }
      END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%.1f", m / 1000 }'
}

echo "$screen ($(xrandr --listmonitors 2>/dev/null | head -1)), $rounds interleaved rounds, $(date -u +%Y-%m-%d)," \
  "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '| %-16s |' "median, ms"
for s in "${setters[@]}"; do printf ' %-16s |' "$s"; done
echo
printf '|%s' ------------------ ------------------ ------------------ \
  ------------------ ------------------
echo '|'
for p in "${pictures[@]}"; do
  declare -A m=()
  for s in "${setters[@]}"; do m[$s]=$(median_ms "${times[$s,$p]}"); done
  printf '| %-16s |' "${label[$p]}"
  for s in "${setters[@]}"; do
    printf ' %-16s |' "${m[$s]} ($(awk -v a="${m[$s]}" -v b="${m[xwallpaper]}" \
      'BEGIN { printf "%.2fx", a / b }'))"
  done
  echo
done
