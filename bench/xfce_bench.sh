#!/bin/sh
# Time of one folderwall run on XFCE against the usual script: list the
# backdrop properties with xfconf-query, then one xfconf-query per
# last-image. Run by hand: bench/xfce_bench.sh [FOLDERWALL] [ROUNDS] [RUNS]
# Needs Xvfb, xfconf, xfwm4, hyperfine and jq. xfconfd and xfwm4 (4
# workspaces) run on a free X display in a private session
# (tests/linux/desktops/xfce.sh); xfdesktop does not, since rapid changes
# make it abort and the redraw is not what is measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FOLDERWALL_XFCE_WORKSPACES:-}" ]; then
  program=$(realpath "${1:-$here/../build/linux/folderwall}")
  exec "$here/../tests/linux/desktops/xfce.sh" --workspaces 4 --without-xfdesktop \
    "$0" "$program" "${2:-5}" "${3:-20}"
fi
program=$1 rounds=$2 runs=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One picture: both sides store the same path each run.
mkdir "$work/pictures"
python3 - "$work/pictures/picture.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
rows = b"".join(b"\0" + b"\x20\x60\xa0" * 16 for _ in range(16))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" +
              chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
export PICTURE="$work/pictures/picture.png"
# The first run makes the last-image properties of a fresh profile.
(cd "$work/pictures" && XDG_CURRENT_DESKTOP=XFCE "$program")
count=$(xfconf-query -c xfce4-desktop -l | grep -c '/last-image$')
echo "last-image properties: $count"

cat >"$work/baseline.sh" <<'EOF'
for p in $(xfconf-query -c xfce4-desktop -l | grep '/last-image$'); do
  xfconf-query -c xfce4-desktop -p "$p" -s "$PICTURE"
done
EOF
cat >"$work/folderwall.sh" <<EOF
cd "$work/pictures" && XDG_CURRENT_DESKTOP=XFCE exec "$program"
EOF

# Alternating rounds, so drift in the machine's load hits both sides.
: >"$work/folderwall.times"
: >"$work/baseline.times"
for round in $(seq "$rounds"); do
  for side in folderwall baseline; do
    hyperfine --style none --warmup 3 --runs "$runs" \
      --export-json "$work/$side.json" "sh $work/$side.sh" >/dev/null
    jq '.results[0].times[]' "$work/$side.json" >>"$work/$side.times"
  done
  echo "round $round of $rounds done"
done

median_ms() {
  sort -g "$1" | awk '{t[NR] = $1}
    END {m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
         printf "%.2f", m * 1000}'
}
fw=$(median_ms "$work/folderwall.times")
base=$(median_ms "$work/baseline.times")
n=$(wc -l <"$work/folderwall.times")
echo "median of $n runs each, $count last-image properties:"
echo "  folderwall:                 $fw ms"
echo "  xfconf-query per property:  $base ms"
awk -v a="$fw" -v b="$base" 'BEGIN {printf "  baseline / folderwall:      %.1fx\n", b / a}'
