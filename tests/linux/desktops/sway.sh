#!/bin/sh
# Starts one headless sway 1.7 for a whole test binary and runs the binary
# with SWAYSOCK and WAYLAND_DISPLAY set, as a sway session has them. sway
# refuses root, so it runs as uid 65534; a root shell is the first process of
# a PID namespace, and when it ends, sway and every swaybg end with it.
# HOME, XDG_* and TMPDIR are private and removed after. With --outputs 2
# there are two headless outputs, HEADLESS-2 (800x600) placed left of
# HEADLESS-1 (1024x768), so their names' order is not the layout's.
# Usage: sway.sh [--outputs 1|2] TEST_BINARY [ARG...]
set -eu
sway_uid=65534

if [ "${1:-}" = --inside ]; then
  work=$2
  shift 2
  # sway's working folder: a command it expanded or ran would leave its
  # files here, so the tests look for them.
  cd "$work/sway-cwd"
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=$(cat "$work/outputs") setpriv --reuid=$sway_uid --regid=$sway_uid --clear-groups \
    sway -c "$work/config" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  tries=0
  until ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock >/dev/null 2>&1 &&
    ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $sway_pid 2>/dev/null; then
      echo "sway.sh: sway did not start:" >&2
      cat "$work/sway.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
  WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v lock | head -n 1)")
  export SWAYSOCK WAYLAND_DISPLAY FOLDERWALL_SWAY_CWD="$work/sway-cwd"
  status=0
  "$@" || status=$?
  if [ $status -ne 0 ]; then
    echo "== sway's log" >&2
    tail -n 40 "$work/sway.log" >&2
  fi
  exit $status
fi

outputs=1
if [ "${1:-}" = --outputs ]; then
  outputs=$2
  shift 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "sway.sh: needs root, to run sway as uid $sway_uid in a PID namespace" >&2
  exit 77
fi
# Under /tmp, not TMPDIR: sway's user must be able to reach every folder.
work=$(mktemp -d /tmp/folderwall-sway.XXXXXX)
trap 'rm -rf "$work"' EXIT
# sway's user reads the pictures, so every folder on the way is open to it.
chmod 755 "$work"
mkdir -m 755 "$work/home" "$work/tmp" "$work/sway-cwd"
mkdir -m 700 "$work/runtime"
chown $sway_uid:$sway_uid "$work/home" "$work/sway-cwd" "$work/runtime"
# Variables, as nearly every user's config has: a path must not meet them,
# nor one whose value would run a command if it reached word expansion.
cat >"$work/config" <<'EOF'
set $mod Mod4
set $pics a`touch made-by-var`
output HEADLESS-1 resolution 1024x768
xwayland disable
EOF
echo "$outputs" >"$work/outputs"
if [ "$outputs" = 2 ]; then
  cat >>"$work/config" <<'EOF'
output HEADLESS-1 position 800 0
output HEADLESS-2 resolution 800x600 position 0 0
EOF
fi
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION SWAYSOCK WAYLAND_DISPLAY DISPLAY \
  I3SOCK DBUS_SESSION_BUS_ADDRESS
status=0
# Its own /proc, as every PID namespace here: so the PIDs it shows are its own.
unshare --pid --fork --kill-child --mount-proc -- sh "$0" --inside "$work" "$@" || status=$?
exit $status
