#!/bin/sh
# Runs folderwall.exe under Wine's relay log and checks the calls it makes
# itself: the DLL search path is locked down before anything else, and each
# picture gets exactly one SystemParametersInfoW(SPI_SETDESKWALLPAPER = 20,
# 0, path, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE = 3).
# Usage: wine_calls_test.sh WINE-RUN PREFIX FOLDERWALL-EXE
set -eu
wine_run=$1 prefix=$2 exe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/calls"
mkdir "$folder"
touch "$folder/a.jpg" "$folder/b.png" "$folder/c.GIF" "$folder/notes.txt" "$folder/d.Png"
mkdir "$folder/e.bmp"

status=0
(cd "$folder" && WINEDEBUG=+relay "$wine_run" "$prefix" "$exe") 2>"$work/relay.log" || status=$?
fail() { echo "FAIL: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"

# The program's own thread: the one that lists this folder. Its own calls
# return into the exe, which is loaded at 0x140000000.
thread=$(grep -m1 "Call KERNEL32.FindFirstFileExW(.*\\\\calls\\\\\\\\\\*" "$work/relay.log" | cut -d: -f1)
[ -n "$thread" ] || fail "no FindFirstFileExW on the folder in the relay log"
grep "^$thread:Call " "$work/relay.log" | grep ' ret=1400' | sed "s/^$thread:Call //" >"$work/own.log"

first=$(grep -n -m1 -E '^KERNEL32\.(SetDefaultDllDirectories|LoadLibrary|GetCurrentDirectory|FindFirstFile)' "$work/own.log" || true)
case "$first" in
  *KERNEL32.SetDefaultDllDirectories\(00000800\)*) ;;
  *) fail "first of its calls that matters is not SetDefaultDllDirectories(0x800): $first" ;;
esac

spi=$(grep -c '^user32\.SystemParametersInfoW(' "$work/own.log" || true)
good=$(grep -c -E '^user32\.SystemParametersInfoW\(00000014,00000000,[0-9a-f]+,00000003\)' "$work/own.log" || true)
[ "$spi" -eq 3 ] || fail "$spi SystemParametersInfoW calls for 3 pictures"
[ "$good" -eq 3 ] || fail "only $good of the calls pass 20, 0, path, 3"
