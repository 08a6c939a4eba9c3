#!/bin/sh
# A real Xorg with the dummy video driver (no GPU; runs as root) in a private
# session, its monitors laid out side by side; runs a command against it and
# ends it. Config and log are private files, never /etc/X11 or /var/log.
# Usage: xorg.sh dual|mixed|mirror|xinerama COMMAND [ARG...]
#   dual      two RandR outputs of 1024x768, side by side
#   mixed     RandR outputs of 2560x1440 and 1920x1080 beside it, top aligned
#   mirror    RandR outputs of 2560x1440 and 1920x1080 both at +0+0
#   xinerama  two X screens of 1024x768 joined by Xinerama (no RandR then)
# The command gets DISPLAY, FOLDERWALL_XVFB_PID (the server's),
# FOLDERWALL_X11_WM=none and FOLDERWALL_X11_MONITORS ("X,Y,W,H ...").
set -eu
. "$(dirname "$0")/lib.sh"
in_private_session "$@"
layout=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-xorg.XXXXXX")
xorg_pid=

stop() {
  [ -z "$xorg_pid" ] || stop_processes "$xorg_pid"
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# No input devices, no VT of its own.
flags='Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"'
monitor() { # identifier, then option lines
  printf 'Section "Monitor"\n  Identifier "%s"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n' "$1"
  shift
  for line in "$@"; do printf '  %s\n' "$line"; done
  printf 'EndSection\n'
}
device() { # identifier, video RAM in kB, then option lines
  printf 'Section "Device"\n  Identifier "%s"\n  Driver "dummy"\n  VideoRam %s\n' "$1" "$2"
  shift 2
  for line in "$@"; do printf '  %s\n' "$line"; done
  printf 'EndSection\n'
}
screen() { # identifier, device, monitor, virtual size
  printf 'Section "Screen"\n  Identifier "%s"\n  Device "%s"\n  Monitor "%s"\n  DefaultDepth 24\n  SubSection "Display"\n    Depth 24\n    Virtual %s\n  EndSubSection\nEndSection\n' "$@"
}

case $layout in
  dual | mixed | mirror)
    place='Option "RightOf" "DUMMY0"'
    if [ "$layout" = dual ]; then
      left=1024x768 right=1024x768 virtual="2048 768"
      FOLDERWALL_X11_MONITORS="0,0,1024,768 1024,0,1024,768"
      modeline=
    else
      left=2560x1440 right=1920x1080 virtual="4480 1440"
      FOLDERWALL_X11_MONITORS="0,0,2560,1440 2560,0,1920,1080"
      # Not among the server's built-in modes.
      modeline='Modeline "2560x1440" 241.50 2560 2608 2640 2720 1440 1443 1448 1481'
      if [ "$layout" = mirror ]; then
        place='Option "Position" "0 0"' virtual="2560 1440"
        FOLDERWALL_X11_MONITORS="0,0,2560,1440 0,0,1920,1080"
      fi
    fi
    {
      printf '%s\nEndSection\n' "$flags"
      device card0 256000 'Option "Monitor-DUMMY0" "left"' \
        'Option "Monitor-DUMMY1" "right"'
      monitor left $modeline "Option \"PreferredMode\" \"$left\"" \
        'Option "Position" "0 0"'
      monitor right 'Option "Enable" "true"' \
        "Option \"PreferredMode\" \"$right\"" "$place"
      screen screen0 card0 left "$virtual"
    } >"$work/xorg.conf"
    ;;
  xinerama)
    FOLDERWALL_X11_MONITORS="0,0,1024,768 1024,0,1024,768"
    {
      printf '%s\n  Option "Xinerama" "on"\nEndSection\n' "$flags"
      device card0 64000
      device card1 64000
      monitor mon 'Option "PreferredMode" "1024x768"'
      screen screen0 card0 mon "1024 768"
      screen screen1 card1 mon "1024 768"
      printf 'Section "ServerLayout"\n  Identifier "layout"\n  Screen 0 "screen0"\n  Screen 1 "screen1" RightOf "screen0"\nEndSection\n'
    } >"$work/xorg.conf"
    ;;
  *)
    echo "xorg.sh: unknown layout $layout" >&2
    exit 64
    ;;
esac

mkdir "$work/xorg.conf.d"
fifo="$work/displayfd"
mkfifo "$fifo"
Xorg -displayfd 3 -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" \
  -logfile "$work/xorg.log" -noreset -nolisten tcp -novtswitch -sharevts \
  3>"$fifo" >"$work/xorg.out" 2>&1 &
xorg_pid=$!
number=$(read_display_number "$fifo")
if [ -z "$number" ]; then
  echo "xorg.sh: Xorg did not start:" >&2
  cat "$work/xorg.out" "$work/xorg.log" >&2
  exit 1
fi
export DISPLAY=":$number" FOLDERWALL_XVFB_PID="$xorg_pid" FOLDERWALL_X11_WM=none
export FOLDERWALL_X11_MONITORS TMPDIR="$work"
"$@"
