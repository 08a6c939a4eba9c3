#!/bin/sh
# Checks what scripts/release wrote to dist/: the ZIP's entries and texts, the
# package's files, fields and lintian's verdict, SHA256SUMS, a real install
# of the package that sets a GNOME wallpaper under dconf and is purged again,
# and a second release from a copy of the source in another folder that must
# give the same bytes.
# Usage: release_test.sh TOP VERSION TESTED-EXE (run by scripts/release; TOP
# holds dist/ and build/release-*, the source is its snapshot in
# build/release-source; TESTED-EXE is the folderwall.exe the tests ran)
set -eu
top=$1 version=$2 tested_exe=$3
source=$top/build/release-source
dist=$top/dist
deb=folderwall_${version}_amd64.deb
thunar_deb=folderwall-thunar_${version}_amd64.deb
caja_deb=folderwall-caja_${version}_amd64.deb
zip=folderwall-${version}-windows-x64.zip
tested_program=$top/build/release-linux/folderwall
session=$source/tests/linux/desktops/private-session

work=$(mktemp -d "${TMPDIR:-/tmp}/folderwall-release.XXXXXX")
installed_by_us=""
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
cleanup() {
  if [ -n "$installed_by_us" ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 purge -y -qq $installed_by_us >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Compares the text of two commands' output, showing the difference.
same_text() { # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1"
    printf 'expected:\n%s\nactual:\n%s\n' "$2" "$3"
  fi
}

# --- The ZIP --------------------------------------------------------------
same_text "ZIP holds exactly LICENSE.txt, README.txt and folderwall.exe, in order" \
  "LICENSE.txt
README.txt
folderwall.exe" "$(unzip -Z1 "$dist/$zip")"
if unzip -p "$dist/$zip" folderwall.exe | cmp -s - "$tested_exe"; then
  pass "ZIP's folderwall.exe is the tested $tested_exe"
else
  fail "ZIP's folderwall.exe differs from the tested one"
fi
# Every entry is stamped with the commit's time, in UTC.
stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d.%H%M%S)
same_text "every ZIP entry dated $stamp (the commit)" "$stamp
$stamp
$stamp" "$(unzip -Z -T "$dist/$zip" | awk '$1 ~ /^[-d]/ { print $7 }')"

unzip -p "$dist/$zip" README.txt >"$work/README.txt"
unzip -p "$dist/$zip" LICENSE.txt >"$work/LICENSE.txt"
for text in README.txt LICENSE.txt; do
  lines=$(awk 'END { print NR }' "$work/$text")
  crlf=$(grep -c "$(printf '\r')\$" "$work/$text" || true)
  if [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ]; then
    pass "$text ends each of its $lines lines in CRLF"
  else
    fail "$text: $crlf of $lines lines end in CRLF"
  fi
done
if tr -d '\r' <"$work/LICENSE.txt" | cmp -s - "$source/LICENSE"; then
  pass "LICENSE.txt is LICENSE"
else
  fail "LICENSE.txt is not LICENSE with CRLF line ends"
fi
tr -d '\r' <"$work/README.txt" >"$work/README.plain"
same_text "README.txt starts with the program, version and platform" \
  "folderwall $version for Windows" "$(head -n 1 "$work/README.plain")"
# Text from the start and the end of the marked part, without markdown.
for phrase in "folderwall.exe turns a folder of pictures" "Exit status" \
  "Its version information (Properties, Details)" \
  "certutil -hashfile $zip SHA256" "Extract All" "Run anyway"; do
  if grep -qF "$phrase" "$work/README.plain"; then
    pass "README.txt has \"$phrase\""
  else
    fail "README.txt lacks \"$phrase\""
  fi
done
if grep -nE '`|<!--|^#|^\|' "$work/README.plain"; then
  fail "README.txt keeps markdown (lines above)"
else
  pass "README.txt has no code marks, comments, # headings or table pipes"
fi
if grep -qF "Building on Windows" "$work/README.plain"; then
  fail "README.txt goes past the Windows user's part"
else
  pass "README.txt stops at the end of the Windows user's part"
fi

# --- The Debian package ---------------------------------------------------
same_text "package files, all owned by root:root" \
  "root/root ./usr/
root/root ./usr/bin/
root/root ./usr/bin/folderwall
root/root ./usr/lib/
root/root ./usr/lib/systemd/
root/root ./usr/lib/systemd/user/
root/root ./usr/lib/systemd/user/folderwall-next@.service
root/root ./usr/lib/systemd/user/folderwall-next@.timer
root/root ./usr/lib/x86_64-linux-gnu/
root/root ./usr/lib/x86_64-linux-gnu/folderwall/
root/root ./usr/lib/x86_64-linux-gnu/folderwall/folderwall-session.so
root/root ./usr/lib/x86_64-linux-gnu/folderwall/folderwall-x.so
root/root ./usr/lib/x86_64-linux-gnu/nautilus/
root/root ./usr/lib/x86_64-linux-gnu/nautilus/extensions-4/
root/root ./usr/lib/x86_64-linux-gnu/nautilus/extensions-4/libfolderwall-nautilus.so
root/root ./usr/share/
root/root ./usr/share/applications/
root/root ./usr/share/applications/folderwall.desktop
root/root ./usr/share/doc/
root/root ./usr/share/doc/folderwall/
root/root ./usr/share/doc/folderwall/changelog.gz
root/root ./usr/share/doc/folderwall/copyright
root/root ./usr/share/file-manager/
root/root ./usr/share/file-manager/actions/
root/root ./usr/share/file-manager/actions/folderwall-next.desktop
root/root ./usr/share/file-manager/actions/folderwall.desktop
root/root ./usr/share/kio/
root/root ./usr/share/kio/servicemenus/
root/root ./usr/share/kio/servicemenus/folderwall.desktop
root/root ./usr/share/man/
root/root ./usr/share/man/man1/
root/root ./usr/share/man/man1/folderwall.1.gz
root/root ./usr/share/nemo/
root/root ./usr/share/nemo/actions/
root/root ./usr/share/nemo/actions/folderwall-background.nemo_action
root/root ./usr/share/nemo/actions/folderwall-folder.nemo_action
root/root ./usr/share/nemo/actions/folderwall-next-background.nemo_action
root/root ./usr/share/nemo/actions/folderwall-next-folder.nemo_action" \
  "$(dpkg-deb -c "$dist/$deb" | awk '{ print $2, $6 }')"
same_text "Thunar package files" \
  "root/root ./usr/
root/root ./usr/lib/
root/root ./usr/lib/x86_64-linux-gnu/
root/root ./usr/lib/x86_64-linux-gnu/thunarx-3/
root/root ./usr/lib/x86_64-linux-gnu/thunarx-3/folderwall-thunar.so
root/root ./usr/share/
root/root ./usr/share/doc/
root/root ./usr/share/doc/folderwall-thunar/
root/root ./usr/share/doc/folderwall-thunar/changelog.gz
root/root ./usr/share/doc/folderwall-thunar/copyright" \
  "$(dpkg-deb -c "$dist/$thunar_deb" | awk '{ print $2, $6 }')"
same_text "Caja package files" \
  "root/root ./usr/
root/root ./usr/lib/
root/root ./usr/lib/x86_64-linux-gnu/
root/root ./usr/lib/x86_64-linux-gnu/caja/
root/root ./usr/lib/x86_64-linux-gnu/caja/extensions-2.0/
root/root ./usr/lib/x86_64-linux-gnu/caja/extensions-2.0/libfolderwall-caja.so
root/root ./usr/share/
root/root ./usr/share/doc/
root/root ./usr/share/doc/folderwall-caja/
root/root ./usr/share/doc/folderwall-caja/changelog.gz
root/root ./usr/share/doc/folderwall-caja/copyright" \
  "$(dpkg-deb -c "$dist/$caja_deb" | awk '{ print $2, $6 }')"
# MATE's and XFCE's libraries come with the Caja and Thunar packages alone.
case "$(dpkg-deb -f "$dist/$deb" Depends)" in
  *thunar* | *caja* | *xfce* | *gtk*) fail "folderwall Depends on a toolkit: $(dpkg-deb -f "$dist/$deb" Depends)" ;;
  *) pass "folderwall Depends on no toolkit" ;;
esac
case "$(dpkg-deb -f "$dist/$caja_deb" Depends)" in
  "folderwall (= $version), caja, "*libcaja-extension1*) pass "folderwall-caja Depends on this folderwall, caja and libcaja-extension" ;;
  *) fail "folderwall-caja Depends: $(dpkg-deb -f "$dist/$caja_deb" Depends)" ;;
esac
case "$(dpkg-deb -f "$dist/$thunar_deb" Depends)" in
  "folderwall (= $version), thunar, "*libthunarx-3-0*) pass "folderwall-thunar Depends on this folderwall, thunar and libthunarx" ;;
  *) fail "folderwall-thunar Depends: $(dpkg-deb -f "$dist/$thunar_deb" Depends)" ;;
esac
dpkg-deb -x "$dist/$deb" "$work/deb"
if cmp -s "$work/deb/usr/bin/folderwall" "$tested_program"; then
  pass "package's /usr/bin/folderwall is build/release-linux/folderwall, byte for byte"
else
  fail "package's /usr/bin/folderwall differs from the tested one"
fi
modules=
for name in folderwall-x.so folderwall-session.so; do
  module=usr/lib/x86_64-linux-gnu/folderwall/$name
  modules="$modules $module"
  if cmp -s "$work/deb/$module" "$top/build/release-linux/$name"; then
    pass "package's /$module is the one built with it, byte for byte"
  else
    fail "package's /$module differs from the built one"
  fi
done
# Built with Debian's hardening flags: the stack protector's and
# _FORTIFY_SOURCE's checked functions are among the imports of each.
for file in usr/bin/folderwall $modules; do
  readelf --dyn-syms --wide "$work/deb/$file" >"$work/dyn-syms"
  if grep -qw '__stack_chk_fail' "$work/dyn-syms"; then
    pass "/$file imports __stack_chk_fail (stack protector)"
  else
    fail "/$file has no stack protector"
  fi
  fortified=$(grep -owE '__[a-z0-9_]+_chk' "$work/dyn-syms" | sort -u | tr '\n' ' ')
  # A module whose own code has no call the compiler can check (the
  # session module: its copies are of strings of unknown size) imports
  # none; then its objects' flags must still name _FORTIFY_SOURCE.
  parts=$(basename "$file" .so | tr - _)_parts.dir
  flags=$top/build/release-linux/CMakeFiles/$parts/flags.make
  if [ -n "$fortified" ]; then
    pass "/$file calls fortified functions: $fortified"
  elif [ "$file" != usr/bin/folderwall ] && [ -f "$flags" ] &&
    grep -q -- '-D_FORTIFY_SOURCE=[23]' "$flags"; then
    pass "/$file was built with _FORTIFY_SOURCE and has no call it checks"
    unfortified="${unfortified-} $file"
  else
    fail "/$file calls no __*_chk function (_FORTIFY_SOURCE)"
  fi
done
# The X libraries are the module's alone, so these prove dpkg-shlibdeps read it.
same_text "package fields" \
  "folderwall $version amd64 x11 optional webp-pixbuf-loader" \
  "$(dpkg-deb -f "$dist/$deb" Package Version Architecture Section Priority Recommends |
    sed 's/^[^:]*: //' | tr '\n' ' ' | sed 's/ $//')"
# The other formats' loaders and Qt plugins are suggested, never recommended.
same_text "package suggestions" \
  "folderwall-caja, libfm-modules, heif-gdk-pixbuf, libavif-gdk-pixbuf, libjxl-gdk-pixbuf, kimageformat6-plugins | kimageformat-plugins" \
  "$(dpkg-deb -f "$dist/$deb" Suggests)"
depends=$(dpkg-deb -f "$dist/$deb" Depends)
# The program and the X module open GdkPixbuf by its name only when a
# picture needs it, so that dependency is stated by hand; libjpeg's comes
# from the X module.
for library in libc6 libglib2.0-0 zlib1g libgdk-pixbuf-2.0-0 libjpeg62-turbo \
  libx11-6 libxrandr2; do
  case ", $depends," in
    *", $library "* | *", $library,"*) pass "Depends names $library" ;;
    *) fail "Depends lacks $library: $depends" ;;
  esac
done
same_text "changelog.gz opens with this release" \
  "folderwall ($version) unstable; urgency=medium" \
  "$(zcat "$work/deb/usr/share/doc/folderwall/changelog.gz" | head -n 1)"
copyright_line=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
if grep -qxF "Copyright: $copyright_line" "$work/deb/usr/share/doc/folderwall/copyright"; then
  pass "copyright names \"$copyright_line\" as LICENSE does"
else
  fail "copyright does not name \"$copyright_line\""
fi
# The Windows version resource states the same year as LICENSE.
year=$(echo "$copyright_line" | cut -d' ' -f1)
if grep -qF "\"LegalCopyright\", \"版权所有 © $year folderwall 开发组\"" "$source/res/folderwall.rc.in"; then
  pass "the version resource's copyright says $year, as LICENSE does"
else
  fail "res/folderwall.rc.in's LegalCopyright does not say $year"
fi
if lintian --fail-on error --display-info "$dist/$deb" "$dist/$caja_deb" "$dist/$thunar_deb" >"$work/lintian.log" 2>&1; then
  pass "lintian reports no error"
else
  fail "lintian reports errors"
fi
sed 's/^/  lintian: /' "$work/lintian.log"
# lintian's informational no-fortify tag, for a file shown above to be
# built with the flag, is that file having no call to check.
cp "$work/lintian.log" "$work/lintian-hardening.log"
for file in ${unfortified-}; do
  grep -vF "hardening-no-fortify-functions [$file]" "$work/lintian-hardening.log" \
    >"$work/lintian-kept.log" || true
  mv "$work/lintian-kept.log" "$work/lintian-hardening.log"
done
if grep -q 'hardening-no-' "$work/lintian-hardening.log"; then
  fail "lintian finds a hardening flag missing"
else
  pass "lintian reports no hardening-no-* tag"
fi

# --- SHA256SUMS -----------------------------------------------------------
same_text "SHA256SUMS lists the four files" "$zip
$deb
$caja_deb
$thunar_deb" "$(awk '{ print $2 }' "$dist/SHA256SUMS")"
if (cd "$dist" && sha256sum --check --strict SHA256SUMS); then
  pass "sha256sum -c SHA256SUMS"
else
  fail "sha256sum -c SHA256SUMS"
fi

# --- Install, run, purge --------------------------------------------------
# The machine's packages with version and state.
package_states() { dpkg-query -W -f '${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }
# What apt's history says the last run of COMMANDLINE installed, as
# "name:arch" words: this install's own, whatever else installs meanwhile.
installed_by() { # COMMANDLINE
  awk -v command="Commandline: $1" '
    $0 == command { found = 1; list = ""; next }
    found && /^Install: / { list = substr($0, 10) }
    found && /^End-Date: / { found = 0; result = list }
    END { print result }' /var/log/apt/history.log |
    sed 's/ ([^)]*)//g; s/,//g'
}
if dpkg-query -W -f '${Status}' folderwall 2>/dev/null | grep -q 'ok installed'; then
  fail "folderwall is already installed here: the install check would replace it"
else
  package_states >"$work/states-before"
  # Which program opens a folder: the package must not change it.
  folder_openers() { gio mime inode/directory 2>&1; xdg-mime query default inode/directory 2>&1; }
  folder_openers >"$work/openers-before"
  installed_by_us=folderwall
  # As apt's history will write the command line of this install.
  # Other runs share the machine: wait for their apt rather than fail.
  install_command="apt-get -o DPkg::Lock::Timeout=900 install -y -qq $dist/$deb $dist/$caja_deb $dist/$thunar_deb"
  if DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$dist/$deb" "$dist/$caja_deb" "$dist/$thunar_deb" >"$work/apt.log" 2>&1; then
    pass "apt-get install ./dist/$deb ./dist/$caja_deb ./dist/$thunar_deb"
  else
    cat "$work/apt.log"
    fail "apt-get install ./dist/$deb ./dist/$caja_deb ./dist/$thunar_deb"
  fi
  # What this install pulled in besides goes again at the end, and only that.
  brought=$(installed_by "$install_command")
  case " $brought " in
    *" folderwall:amd64 "*)
      installed_by_us=$brought
      pass "apt's history names what the install brought: $brought"
      ;;
    *) fail "apt's history has no entry for this install; only folderwall will be purged" ;;
  esac

  same_text "folder openers (gio mime, xdg-mime) unchanged by the install" \
    "$(cat "$work/openers-before")" "$(folder_openers)"
  same_text "installed folderwall --version" "folderwall $version" \
    "$(/usr/bin/folderwall --version 2>&1)"
  mkdir "$work/my pictures"
  base64 -d >"$work/my pictures/sea.png" <<'PNG'
iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR42mNQSFgARAwQCgAdjgSBqe440QAAAABJRU5ErkJggg==
PNG
  echo "not a picture" >"$work/my pictures/notes.txt"
  # In a private session: dconf-service writes into a throwaway HOME.
  # shellcheck disable=SC2016
  "$session" sh -c 'cd "$1" &&
    XDG_CURRENT_DESKTOP=GNOME /usr/bin/folderwall >"$2/run.out" 2>"$2/run.err"
    echo "status $?"
    gsettings get org.gnome.desktop.background picture-uri' \
    sh "$work/my pictures" "$work" >"$work/session.log" 2>"$work/session.err" || true
  expected="status 0
'file://$work/my%20pictures/sea.png'"
  same_text "installed folderwall sets the GNOME wallpaper under dconf" \
    "$expected" "$(cat "$work/session.log")"
  [ "$expected" = "$(cat "$work/session.log")" ] || cat "$work/session.err"
  same_text "and prints nothing" "" "$(cat "$work/run.out" "$work/run.err" 2>&1)"
  # Bare X11 goes through the X module: found where the package put it.
  # shellcheck disable=SC2016
  "$source/tests/linux/desktops/x11.sh" "-screen 0 640x480x24" none sh -c 'cd "$1" &&
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u WAYLAND_DISPLAY -u SWAYSOCK \
      /usr/bin/folderwall 2>&1
    echo "status $?"' sh "$work/my pictures" >"$work/x11.log" 2>"$work/x11.err" || true
  same_text "installed folderwall sets the bare X11 wallpaper through its module" \
    "status 0" "$(cat "$work/x11.log")"

  purged=$installed_by_us
  # shellcheck disable=SC2086
  if DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 purge -y -qq $installed_by_us >"$work/apt.log" 2>&1; then
    installed_by_us=""
    pass "apt-get purge $purged"
  else
    cat "$work/apt.log"
    fail "apt-get purge $purged"
  fi
  # Packages that were there before are as they were; what the install
  # brought is gone; packages others installed meanwhile are theirs.
  package_states >"$work/states-after"
  changed=$(comm -23 "$work/states-before" "$work/states-after")
  left=""
  for package in $purged; do
    if dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.[^n]'; then
      left="$left $package"
    fi
  done
  if [ -z "$changed" ] && [ -z "$left" ] && [ ! -e /usr/bin/folderwall ] &&
    [ ! -e /usr/lib/x86_64-linux-gnu/folderwall ] &&
    [ ! -e /usr/share/doc/folderwall ] && [ ! -e /usr/share/man/man1/folderwall.1.gz ]; then
    pass "the machine's packages and files are as before"
  else
    printf 'changed:\n%s\nstill there:%s\n' "$changed" "$left"
    fail "packages or files differ after the purge"
  fi
fi

# --- A second release, from a copy elsewhere -------------------------------
mkdir "$work/second copy"
(cd "$source" && tar cf - .) |
  (cd "$work/second copy" && tar xf -)
if "$work/second copy/scripts/release" --packages-only >"$work/second.log" 2>&1; then
  for file in "$zip" "$deb" "$caja_deb" "$thunar_deb" SHA256SUMS; do
    if cmp "$dist/$file" "$work/second copy/dist/$file"; then
      pass "a second release from another folder gives the same $file"
    else
      fail "a second release from another folder gives another $file"
    fi
  done
else
  tail -n 40 "$work/second.log"
  fail "the second release did not finish"
fi

if [ "$failures" -ne 0 ]; then
  echo "release checks: $failures failed"
  exit 1
fi
echo "release checks: all passed"
