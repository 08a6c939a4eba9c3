#!/bin/sh
# Runs a command beside the file managers as the package installs their
# items: the build's install staged into a throwaway folder (its share/ first
# in XDG_DATA_DIRS), the Nautilus, Caja and Thunar plugins bind-mounted into the
# folders those two load plugins from (compiled in, so the staged copies are
# laid over them in a private mount namespace), Xvfb outside, and a private
# D-Bus session in a PID namespace so that every helper ends with it.
# Usage: file-manager.sh BUILD-DIR COMMAND [ARG...]
set -eu
. "$(dirname "$0")/lib.sh"

if [ -n "${FOLDERWALL_FILE_MANAGER_MOUNTS:-}" ]; then
  # Inside the namespaces: lay each plugin folder's staged copy over the
  # real one, then start the session.
  stage=$FOLDERWALL_FILE_MANAGER_MOUNTS
  for target_file in "$stage/overlay"/*.target; do
    mount --bind "${target_file%.target}" "$(cat "$target_file")"
  done
  unset FOLDERWALL_FILE_MANAGER_MOUNTS
  exec "$desktops_dir/private-session" env DISPLAY="$DISPLAY" "$@"
fi

build=$1
shift
xvfb_pid=
inner=
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-fm.XXXXXX")
cleanup() {
  [ -z "$inner" ] || kill -KILL "$inner" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || stop_processes "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stage=$work/stage
for component in folderwall caja thunar; do
  cmake --install "$build" --prefix "$stage/usr" --component "$component" >/dev/null
done
# What dpkg's trigger does after an install: index the desktop entries'
# MIME types, which is what gio and xdg-mime read.
update-desktop-database "$stage/usr/share/applications"
# A plugin folder is overlaid by a copy of the real one plus the staged
# plugin, so that the file manager's own plugins still load.
mkdir "$stage/overlay"
n=0
for plugin_dir in "$stage"/usr/lib/*/nautilus/extensions-4 "$stage"/usr/lib/*/caja/extensions-2.0 \
  "$stage"/usr/lib/*/thunarx-3; do
  [ -d "$plugin_dir" ] || continue
  target=/usr${plugin_dir#"$stage/usr"}
  n=$((n + 1))
  cp -a "$target" "$stage/overlay/$n"
  cp "$plugin_dir"/* "$stage/overlay/$n/"
  printf '%s\n' "$target" >"$stage/overlay/$n.target"
done
export FOLDERWALL_STAGE="$stage"
export XDG_DATA_DIRS="$stage/usr/share:/usr/local/share:/usr/share"

start_xvfb "$work/xvfb.log" -screen 0 1280x1024x24

# Its own /proc: D-Bus 1.16 takes a peer's PID from its pidfd, resolved
# against the mounted /proc, and AT-SPI's PIDs must be the namespace's.
status=0
FOLDERWALL_FILE_MANAGER_MOUNTS=$stage unshare --mount --pid --fork --kill-child --mount-proc \
  "$0" "$@" &
inner=$!
wait "$inner" || status=$?
inner=
exit "$status"
