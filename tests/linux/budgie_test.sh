#!/bin/sh
# Budgie 10.10 on labwc (Debian 14), against its real budgie-daemon: the
# program stores picture-uri, and the daemon shows it through the swaybg it
# starts (Budgie's Wayland session draws no background of its own). Each
# row: a folder, the picture that must be shown, what standard error holds.
# Run under desktops/labwc.sh. Usage: budgie_test.sh PROGRAM
set -eu
program=$1
export XDG_CURRENT_DESKTOP=Budgie:GNOME DESKTOP_SESSION=budgie-desktop
work=$(mktemp -d)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

budgie-daemon >"$work/budgie-daemon.log" 2>&1 &
# Its own swaybg with the default picture, once it follows the key.
tries=0
until pgrep -x swaybg >/dev/null || [ $tries -ge 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
pgrep -x swaybg >/dev/null || fail "budgie-daemon started no swaybg"

# The colour at a point of the screen, as six hex digits.
colour_at() {
  grim -t ppm -g "$1,$2 1x1" - | tail -c 3 | od -An -tx1 | tr -d ' \n'
}

# Runs the program in folder; the screen must show colour within 5 s.
check_row() {
  what=$1 folder=$2 colour=$3 err=$4
  status=0
  (cd "$folder" && "$program") 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "$what: status $status ($(cat "$work/err"))"
  [ "$(cat "$work/err")" = "$err" ] ||
    fail "$what: standard error is '$(cat "$work/err")', not '$err'"
  tries=0
  until [ "$(colour_at 500 400)" = "$colour" ] || [ $tries -ge 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  seen=$(colour_at 500 400)
  if [ "$seen" = "$colour" ]; then
    echo "ok: $what: #$colour shown"
  else
    fail "$what: the screen shows #$seen, not #$colour"
  fi
}

one="$work/walls one"
mkdir -p "$one"
convert -size 64x48 xc:'#20a060' "$one/a green.png"
convert -size 64x48 xc:'#d02040' "$one/0 red.png"
check_row "a PNG" "$one" 20a060 ""

# A WebP decoded by glycin in both the program and swaybg, after a broken
# one that is skipped; glycin's sandbox warning is not the program's line.
two="$work/walls \$(two) 'quoted'"
mkdir -p "$two"
convert -size 64x48 xc:'#3040c0' -define webp:lossless=true "$two/blue.webp"
printf 'RIFF\020\0\0\0WEBPVP8 junk' >"$two/zz broken.webp"
check_row "a WebP after a broken one" "$two" 3040c0 \
  "folderwall: skipped zz broken.webp: not a picture that can be shown"

uri=$(gsettings get org.gnome.desktop.background picture-uri)
case $uri in
  *blue.webp*) echo "ok: picture-uri is $uri" ;;
  *) fail "picture-uri is $uri" ;;
esac
if [ $failures -ne 0 ]; then
  echo "== budgie-daemon's log"
  tail -n 20 "$work/budgie-daemon.log"
fi
rm -rf "$work"
[ $failures -eq 0 ]
