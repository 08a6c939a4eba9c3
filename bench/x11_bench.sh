#!/bin/bash
# By hand, after building: one whole folderwall run on a bare Xvfb against
# the common setters doing the same fill (feh --bg-fill --no-fehbg,
# hsetroot -cover, xwallpaper --zoom) and the floor (bench/floors: decode to
# the screen's size, one XPutImage), one process per run, on four pictures,
# each in two versions (the second one negated) that take turns, so every
# run paints something new. Each round runs every setter once per picture,
# in a fresh random order; the figures are the medians over the rounds, each
# setter's ratio to xwallpaper's, and folderwall's quartiles and ratio to
# the floor.
# Usage: bench/x11_bench.sh [BUILD_DIR] [ROUNDS] [WIDTHxHEIGHTxDEPTH|xorg:LAYOUT]
# With FOLDERWALL_BEFORE_BUILD naming another build tree, its folderwall runs
# in the same rounds too, as "before".
# xorg:dual (or mixed, mirror) runs on Xorg's dummy driver with two monitors
# (tests/linux/desktops/xorg.sh; as root) instead of Xvfb.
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
convert -size 16x16 xc:'#3366cc' "$work/small.png"
convert -seed 7 -size 1000x750 plasma:fractal -blur 0x2 -resize 4000x3000! -depth 8 \
  "$work/base.ppm"
convert "$work/base.ppm" -quality 90 "$work/photo.jpg"
convert "$work/base.ppm" "$work/photo.png"
convert "$work/base.ppm" -resize 6000x4000! -quality 90 "$work/large.jpg"
rm "$work/base.ppm"
for p in "${pictures[@]}"; do
  mkdir -p "$work/a/dir-$p" "$work/b/dir-$p"
  mv "$work/$p" "$work/a/$p"
  convert "$work/a/$p" -negate "$work/b/$p"
  ln "$work/a/$p" "$work/a/dir-$p/$p"
  ln "$work/b/$p" "$work/b/dir-$p/$p"
done

setters=(folderwall feh hsetroot xwallpaper floor)
before=${FOLDERWALL_BEFORE_BUILD:-}
[ -z "$before" ] || setters+=(before)
side=a
# Runs setter $1 on picture $2 once, the other version than the last run's.
run_setter() {
  side=$([ "$side" = a ] && echo b || echo a)
  case $1 in
    folderwall) (cd "$work/$side/dir-$2" && "$build/folderwall") ;;
    feh) feh --bg-fill --no-fehbg "$work/$side/$2" ;;
    hsetroot) hsetroot -cover "$work/$side/$2" >/dev/null ;;
    xwallpaper) xwallpaper --zoom "$work/$side/$2" ;;
    floor) "$build/bench/floors/xputimage_floor" "$work/$side/$2" ;;
    before) (cd "$work/$side/dir-$2" &&
      FOLDERWALL_X_MODULE_DIR=$before "$before/folderwall") ;;
  esac
}

declare -A times
for s in "${setters[@]}"; do
  for p in "${pictures[@]}"; do run_setter "$s" "$p"; done # warm the cache
done
for ((round = 1; round <= rounds; round++)); do
  for p in "${pictures[@]}"; do
    for s in $(printf '%s\n' "${setters[@]}" | shuf); do
      start=$EPOCHREALTIME
      run_setter "$s" "$p"
      end=$EPOCHREALTIME
      times[$s,$p]+="$(((${end/./} - ${start/./}))) "
    done
  done
done

# The value at fraction $2 (0.5: the median) of the times in $1, in ms.
quantile_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n |
    awk -v q="${2:-0.5}" '{ t[NR] = $1 }
      END { at = 1 + q * (NR - 1); low = int(at)
            high = low < NR ? low + 1 : low
            printf "%.1f", (t[low] + (t[high] - t[low]) * (at - low)) / 1000 }'
}
median_ms() { quantile_ms "$1" 0.5; }

echo "$screen ($(xrandr --listmonitors 2>/dev/null | head -1)), $rounds interleaved rounds, $(date -u +%Y-%m-%d)," \
  "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '| %-16s |' "median, ms"
for s in "${setters[@]}"; do printf ' %-16s |' "$s"; done
echo
printf '|%s' ------------------
for s in "${setters[@]}"; do printf '|%s' ------------------; done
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
echo
echo "folderwall's spread (p25-p75, ms) and ratio to the floor:"
for p in "${pictures[@]}"; do
  printf '  %-16s %s-%s, %s\n' "${label[$p]}" \
    "$(quantile_ms "${times[folderwall,$p]}" 0.25)" \
    "$(quantile_ms "${times[folderwall,$p]}" 0.75)" \
    "$(awk -v a="$(median_ms "${times[folderwall,$p]}")" \
      -v b="$(median_ms "${times[floor,$p]}")" 'BEGIN { printf "%.2fx", a / b }')"
done
