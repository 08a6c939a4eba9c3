#!/bin/sh
# The Windows build under Wine, by hand (after `cmake --workflow --preset
# windows`): times the scan against a bare FindFirstFileExW loop on a folder
# of 20,000 entries with 300 pictures, then counts, from Wine's relay log, the
# file-system calls into ntdll that a whole run of folderwall.exe makes per
# entry in a folder of 20,000 plain files.
# Usage: bench/wine_bench.sh [ENTRIES]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
entries=${1:-20000}
wine_run="$root/cmake/wine-run"
prefix="$root/build/windows/wineprefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Mostly other files, one in 66 a picture (300 in 20,000), a few folders.
mixed="$work/mixed"
mkdir "$mixed"
(
  cd "$mixed"
  i=0
  while [ $i -lt "$entries" ]; do
    if [ $((i % 1000)) -eq 999 ]; then mkdir "album $i.png"
    elif [ $((i % 66)) -eq 0 ]; then : >"IMG_$i.jpg"
    else : >"document_$i.pdf"
    fi
    i=$((i + 1))
  done
)
echo "== scan vs bare FindFirstFileExW, $entries entries"
"$wine_run" "$prefix" build/windows/bench/scan_bench_win32.exe "$(windows_path "$mixed")" 15

plain="$work/plain"
mkdir "$plain"
(cd "$plain" && seq -f 'notes %g.txt' 1 "$entries" | xargs touch)
echo "== file-system calls into ntdll per entry, whole run of folderwall.exe, $entries plain files"
(cd "$plain" && WINEDEBUG=+relay "$wine_run" "$prefix" "$root/build/windows/folderwall.exe") 2>"$work/relay.log"
thread=$(grep -m1 'Call KERNEL32.FindFirstFileExW(.*\\plain\\' "$work/relay.log" | cut -d: -f1)
grep "^$thread:Call ntdll\.Nt" "$work/relay.log" |
  sed "s/^$thread:Call ntdll\.//; s/(.*//" |
  grep -E 'File|Directory' | sort | uniq -c | sort -rn >"$work/calls.txt"
cat "$work/calls.txt"
awk -v n="$entries" '{ total += $1 } END { printf "total %d, per entry %.4f\n", total, total / n }' "$work/calls.txt"
ls -l build/windows/folderwall.exe | awk '{ printf "folderwall.exe: %d bytes (%.1f KiB)\n", $5, $5 / 1024 }'
