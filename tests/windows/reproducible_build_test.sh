#!/bin/sh
# Builds folderwall.exe twice from copies of the source in two different
# folders and checks that the two files are byte for byte the same.
# Usage: reproducible_build_test.sh SOURCE-DIR BUILD-TYPE
set -eu
source_dir=$1 build_type=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {
  mkdir -p "$1"
  (cd "$source_dir" && tar cf - --exclude=./build --exclude=./.git .) | (cd "$1" && tar xf -)
  cmake -S "$1" -B "$1/out" -DCMAKE_BUILD_TYPE="$build_type" -DFOLDERWALL_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$1/cmake/x86_64-w64-mingw32.cmake" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$1/out" --target folderwall >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
}
build "$work/one"
build "$work/second-copy/of the source"
if ! cmp "$work/one/out/folderwall.exe" "$work/second-copy/of the source/out/folderwall.exe"; then
  echo "FAIL: two builds of the same source differ"
  exit 1
fi
