#!/bin/sh
# The shipped systemd user units for --next: systemd-analyze verify passes
# them (Documentation= included), and a real user manager (systemd --user,
# in a mount namespace where /run/systemd/system says systemd runs) starts
# the service for a folder whose name holds a space, a dash, a '$' and
# non-ASCII, setting the folder's pictures in turn on real dconf, also with
# the README's drop-in for --per-monitor; the timer loads as enabled with
# the README's command. Run inside private-session.
# Usage: systemd_units_test.sh UNIT_DIR MANUAL_PAGE   (FOLDERWALL_PROGRAM set)
set -eu
units=$1
manual=$2
program=$FOLDERWALL_PROGRAM
work=$(mktemp -d "$TMPDIR/systemd.XXXXXX")
failures=0

check() {  # what, then the command
  what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

# The units as installed, but naming the program under test.
mkdir -p "$XDG_CONFIG_HOME/systemd/user" "$work/man/man1"
unit_dir=$XDG_CONFIG_HOME/systemd/user
sed "s|^\(ExecStart=[^/]*\)/[^ ]*/folderwall |\1$program |" \
  "$units/folderwall-next@.service" >"$unit_dir/folderwall-next@.service"
cp "$units/folderwall-next@.timer" "$unit_dir/"
cp "$manual" "$work/man/man1/folderwall.1"

# A folder that quoting, unescaping or variable expansion would get wrong.
folder="$TMPDIR/walls - 1 \${HOME} ünï"
mkdir -p "$folder"
png=iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR42mNQSFgARAwQCgAdjgSBqe440QAAAABJRU5ErkJggg==
for name in b.png A.png c.png; do
  printf '%s' "$png" | base64 -d >"$folder/$name"
done
instance=$(systemd-escape --path "$folder")
# The order the test expects: Windows' order of these ASCII names is sort -f.
order=$(ls -A "$folder" | LC_ALL=C sort -f | tr '\n' ' ')

verify_out=$(cd "$unit_dir" && MANPATH="$work/man" systemd-analyze --user verify \
  "$unit_dir/folderwall-next@$instance.service" \
  "$unit_dir/folderwall-next@$instance.timer" 2>&1) && verified=0 || verified=$?
printf '%s' "$verify_out"
check "systemd-analyze verify passes, silently" \
  test "$verified" = 0 -a -z "$verify_out"


# The service's standard error, in a file instead of the journal.
mkdir -p "$unit_dir/folderwall-next@.service.d"
printf '[Service]\nStandardError=append:%s\n' "$work/service.err" \
  >"$unit_dir/folderwall-next@.service.d/stderr.conf"

# In a mount namespace of its own: a tmpfs /run with /run/systemd/system,
# which systemd --user wants, a cgroup2 file system (a Debian root's /sys
# has none, and systemd 257 exits silently without one), and the manager
# itself, in a cgroup of its own that is emptied and removed on every exit:
# the manager moves every process of its cgroup into its init.scope.
cat >"$work/manager.sh" <<'SCRIPT'
set -eu
# systemctl on the manager's own socket, not through the session bus.
bus=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS
mount -t tmpfs folderwall-run /run
mkdir -p /run/systemd/system
[ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ] ||
  mount -t cgroup2 -o nosuid,nodev,noexec folderwall-cgroup /sys/fs/cgroup
cgroup=/sys/fs/cgroup$(sed -n 's/^0:://p' /proc/self/cgroup)
cgroup=${cgroup%/}/folderwall-manager.$$
mkdir "$cgroup"
end() {
  [ -z "$manager" ] || { kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null || true; }
  echo 1 >"$cgroup/cgroup.kill" 2>/dev/null || true
  tries=0
  while grep -q '^populated 1' "$cgroup/cgroup.events" && [ $tries -lt 50 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  find "$cgroup" -depth -type d -exec rmdir {} + || true
}
manager=
trap end EXIT
DBUS_SESSION_BUS_ADDRESS=$bus sh -c \
  'echo $$ >"$1/cgroup.procs" && exec /lib/systemd/systemd --user' sh "$cgroup" \
  >"$WORK/manager.log" 2>&1 &
manager=$!
tries=0
until systemctl --user show -p Version >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || { echo "systemd --user did not start"; cat "$WORK/manager.log"; exit 1; }
  sleep 0.1
done
# Before the session hands it its variables, as at a timer's first run:
# the service fails, and its line says how to hand them over.
systemctl --user start "folderwall-next@$INSTANCE.service" 2>/dev/null || true
systemctl --user show "folderwall-next@$INSTANCE.service" -p ExecMainStatus \
  --value >"$WORK/early.status"
systemctl --user reset-failed "folderwall-next@$INSTANCE.service"
# What a desktop session hands the user manager (import-environment).
systemctl --user set-environment XDG_CURRENT_DESKTOP=GNOME \
  "DBUS_SESSION_BUS_ADDRESS=$bus" \
  "XDG_STATE_HOME=$XDG_STATE_HOME" "XDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for step in 1 2 3 4; do
  systemctl --user start "folderwall-next@$INSTANCE.service" || echo "start $step failed"
  "$SHOWN" >>"$WORK/shown.log"
done
# The README's drop-in for --per-monitor (its line is the last of the
# service's standard error), as systemctl --user edit writes
# it, naming the program under test.
mkdir -p "$UNIT_DIR/folderwall-next@$INSTANCE.service.d"
printf '[Service]\nExecStart=\nExecStart=:%s --next --per-monitor --notify -C %%f\n' \
  "$PROGRAM" >"$UNIT_DIR/folderwall-next@$INSTANCE.service.d/override.conf"
systemctl --user daemon-reload
systemctl --user start "folderwall-next@$INSTANCE.service" || echo "per-monitor start failed"
"$SHOWN" >"$WORK/per-monitor.log"
rm -r "$UNIT_DIR/folderwall-next@$INSTANCE.service.d"
systemctl --user daemon-reload
systemctl --user enable --now "folderwall-next@$INSTANCE.timer" >/dev/null 2>&1 ||
  echo "enable failed"
systemctl --user show "folderwall-next@$INSTANCE.timer" \
  -p ActiveState -p UnitFileState -p Unit -p Persistent -p TimersCalendar \
  -p TimersMonotonic >"$WORK/timer"
SCRIPT
cat >"$work/shown" <<'SCRIPT'
#!/usr/bin/python3
from gi.repository import Gio, GLib
uri = Gio.Settings.new("org.gnome.desktop.background").get_string("picture-uri")
print(GLib.filename_from_uri(uri)[0])
SCRIPT
chmod +x "$work/shown"
manager_out=$(WORK=$work INSTANCE=$instance SHOWN=$work/shown \
  UNIT_DIR=$unit_dir PROGRAM=$program \
  unshare --mount --propagation private sh "$work/manager.sh" 2>&1) || true
printf '%s' "$manager_out"
check "the manager ran the service five times without a complaint" \
  test -z "$manager_out"

early_line="folderwall: the systemd user manager that started folderwall does not have the desktop session's variables: run 'dbus-update-activation-environment --systemd --all' in the session, once at login; the wallpaper was not changed"
check "a run before the session's variables: status 4" \
  test "$(cat "$work/early.status" 2>/dev/null)" = 4
check "a run before the session's variables names the fix" \
  test "$(sed '$d' "$work/service.err" 2>/dev/null)" = "$early_line"
[ "$(sed '$d' "$work/service.err" 2>/dev/null)" = "$early_line" ] ||
  cat "$work/service.err" 2>/dev/null || true

expected=""
for step in 1 2 3 4; do
  index=$(((step - 1) % 3 + 1))
  expected="$expected$folder/$(echo "$order" | cut -d' ' -f$index)
"
done
got=$(cat "$work/shown.log" 2>/dev/null || true)
check "each start set the next picture, round to the first ($order)" \
  test "$got
" = "$expected"
[ "$got
" = "$expected" ] || printf 'expected:\n%sgot:\n%s\n' "$expected" "$got"

second=$(echo "$order" | cut -d' ' -f2)
check "a drop-in adds --per-monitor: the next picture, and GNOME's line" \
  test "$(cat "$work/per-monitor.log" 2>/dev/null)" = "$folder/$second" -a \
  "$(tail -n 1 "$work/service.err" 2>/dev/null)" = \
  "folderwall: GNOME shows one picture on every monitor: $second is on all of them"
tail -n 1 "$work/service.err" 2>/dev/null || true

timer=$(cat "$work/timer" 2>/dev/null || true)
for want in "ActiveState=active" "UnitFileState=enabled" \
  "Unit=folderwall-next@$instance.service" "Persistent=yes"; do
  check "timer: $want" sh -c 'printf "%s\n" "$1" | grep -qxF "$2"' sh "$timer" "$want"
done
check "timer: every 30 minutes" sh -c 'printf "%s\n" "$1" | grep -q "^TimersCalendar=.*OnCalendar=\*-\*-\* \*:00/30:00"' sh "$timer"
check "timer: at login" sh -c 'printf "%s\n" "$1" | grep -q "^TimersMonotonic=.*OnStartupUSec=15s"' sh "$timer"
[ $failures = 0 ] || printf '%s\n' "$timer"

rm -rf "$work"
[ $failures = 0 ]
