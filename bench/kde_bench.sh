#!/bin/sh
# KDE Plasma, by hand: the wall time of one wallpaper change, one process per
# call, for a folderwall run against plasma-apply-wallpaperimage PATH and
# qdbus ... evaluateScript (each where installed), against a real plasmashell
# under Xvfb in a private D-Bus session (tests/linux/desktops/kde.sh). The
# commands take turns, each on a picture other than the one shown, in a
# rotating order; the figure is the median over the rounds.
# Usage: bench/kde_bench.sh [FOLDERWALL] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${FOLDERWALL_PLASMA_PID:-}" ]; then
  folderwall=$1
  rounds=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  sleep 2  # let the first paint settle

  # Three folders of one picture each, so that every call is a change.
  for i in 0 1 2; do
    mkdir "$work/p$i"
    convert -size 1024x768 "xc:#$((i * 3 + 1))0$((9 - i * 3))040" \
      "$work/p$i/picture$i.png"
  done
  picture() { echo "$work/p$(($1 % 3))/picture$(($1 % 3)).png"; }
  script() {
    printf '%s' "var ds = desktops(); for (var i = 0; i < ds.length; ++i) {
  ds[i].wallpaperPlugin = 'org.kde.image';
  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
  ds[i].writeConfig('Image', 'file://$1'); } print(ds.length);"
  }
  names="folderwall"
  command -v plasma-apply-wallpaperimage >/dev/null &&
    names="$names plasma-apply-wallpaperimage"
  command -v qdbus >/dev/null && names="$names qdbus-evaluateScript"

  round=0
  while [ "$round" -lt "$rounds" ]; do
    # Command k of this round sets picture round + k; the order rotates.
    set --
    k=0
    for name in $names; do
      case $name in
        folderwall)
          dir=$(dirname "$(picture $((round + k)))")
          set -- "$@" -n folderwall "$folderwall" ;;
        plasma-apply-wallpaperimage)
          set -- "$@" -n "$name" \
            "plasma-apply-wallpaperimage $(picture $((round + k)))" ;;
        qdbus-evaluateScript)
          set -- "$@" -n "$name" "qdbus org.kde.plasmashell /PlasmaShell \
org.kde.PlasmaShell.evaluateScript \"$(script "$(picture $((round + k)))")\"" ;;
      esac
      k=$((k + 1))
    done
    # Rotate by round: move the first command (three words) to the end.
    r=0
    while [ "$r" -lt $((round % k)) ]; do
      n1=$1 n2=$2 n3=$3
      shift 3
      set -- "$@" "$n1" "$n2" "$n3"
      r=$((r + 1))
    done
    (cd "$dir" && XDG_CURRENT_DESKTOP=KDE hyperfine -N -r 1 -w 0 \
      --style none --export-csv "$work/round.csv" "$@" >/dev/null 2>&1)
    # CSV: command,mean,... in seconds; one run each, so mean is the time.
    tail -n +2 "$work/round.csv" | while IFS=, read -r name mean rest; do
      echo "$mean" >>"$work/$name.times"
    done
    round=$((round + 1))
  done

  echo "== one wallpaper change, one process per call, median of $rounds" \
    "alternating runs (ms)"
  for name in $names; do
    sort -g "$work/$name.times" | awk -v name="$name" \
      '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
         printf "%-30s %8.1f   (min %.1f, max %.1f)\n", name, m * 1000, t[1] * 1000, t[NR] * 1000 }'
  done
  exit 0
fi

folderwall=$(realpath "${1:-$here/build/linux/folderwall}")
rounds=${2:-21}
# Its stderr is plasmashell's chatter.
"$here/tests/linux/desktops/kde.sh" "$here/bench/kde_bench.sh" "$folderwall" \
  "$rounds" 2>/dev/null
