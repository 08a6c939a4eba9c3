#!/bin/sh
# Runs a command (the test binary, or the demo) against a real GNOME Shell 43:
# headless, Wayland only, one 1024x768 virtual monitor, in a private D-Bus
# session and HOME.
# Everything started here ends with the script; where the user may, it runs
# in a PID namespace of its own, so that nothing outlives even a kill.
# Usage: gnome-shell.sh COMMAND [ARG...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

if [ -z "${FOLDERWALL_GNOME_SESSION:-}" ]; then
  export FOLDERWALL_GNOME_SESSION=1
  # Its own /proc: D-Bus 1.16 resolves a peer's PID (from its pidfd)
  # against the mounted one.
  if unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    exec unshare --pid --fork --kill-child --mount-proc "$here/private-session" "$0" "$@"
  fi
  exec "$here/private-session" "$0" "$@"
fi

# Inside the private session from here on; its TMPDIR, for the test's
# folders, goes with it.
# The shell segfaults on SIGTERM: no core files.
# shellcheck disable=SC3045  # dash and bash both have ulimit -c
ulimit -c 0 2>/dev/null || true
log="$HOME/gnome-shell.log"
shell=""
system_bus=""
finish() {
  status=$?
  # A shell that failed to start may ignore SIGTERM: stop_processes ends
  # with SIGKILL. Its own status (a crash on SIGTERM) is not the script's.
  # shellcheck disable=SC2086  # each is one PID or none
  stop_processes $shell $system_bus
  if [ "$status" -ne 0 ] && [ -f "$log" ]; then
    echo "--- last lines of gnome-shell's output"
    tail -n 40 "$log"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The shell wants logind's system bus; a second session bus stands in.
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
DBUS_SYSTEM_BUS_ADDRESS=$(printf '%s\n' "$bus_info" | sed -n 1p)
system_bus=$(printf '%s\n' "$bus_info" | sed -n 2p)
export DBUS_SYSTEM_BUS_ADDRESS

# A test's own shell extension (a folder holding metadata.json), enabled
# before the shell starts. GNOME Shell 45 and later (Debian 13's 48) load
# extensions as ES modules: there the folder's extension-esm.js is its
# extension.js, and the version in metadata.json is not checked.
if [ -n "${FOLDERWALL_GNOME_EXTENSION:-}" ]; then
  uuid=$(sed -n 's/.*"uuid": *"\([^"]*\)".*/\1/p' "$FOLDERWALL_GNOME_EXTENSION/metadata.json")
  installed="$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
  mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"
  cp -r "$FOLDERWALL_GNOME_EXTENSION" "$installed"
  shell_major=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
  if [ "${shell_major:-0}" -ge 45 ]; then
    mv "$installed/extension-esm.js" "$installed/extension.js"
    gsettings set org.gnome.shell disable-extension-version-validation true
  fi
  gsettings set org.gnome.shell enabled-extensions "['$uuid']"
fi

export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
gnome-shell --headless --wayland --no-x11 --virtual-monitor 1024x768 \
  --wayland-display wayland-fw-gnome >"$log" 2>&1 &
shell=$!
export WAYLAND_DISPLAY=wayland-fw-gnome

# It opens the overview once start-up is complete (it logs the time then),
# which hides the background: close it after that.
has_started() {
  grep -q '^GNOME Shell-Message: .*GNOME Shell started at' "$log"
}
wait_seconds=30 wait_for "$shell" "" has_started
# Get, or Set VALUE, the shell's OverviewActive property.
overview() {
  method=$1
  shift
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method "org.freedesktop.DBus.Properties.$method" org.gnome.Shell OverviewActive "$@"
}
overview_is_closed() {
  [ "$(overview Get)" = "(<false>,)" ]
}
overview Set '<false>' >/dev/null
wait_seconds=5 wait_for "$shell" "" overview_is_closed

"$@"
