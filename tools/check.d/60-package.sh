#!/usr/bin/env bash
# Packaging: builds zapFiles in build-pkg, makes the Debian package with
# CPack and checks it the way a user meets it:
#  - the package is zapfiles 1.0, section utils, with dependencies computed
#    from the binary, and holds /usr/bin/zapFiles and its manual page;
#  - the manual page formats without a single warning;
#  - `dpkg -i` installs it, the installed zapFiles run with no parameters
#    shows its help text and ends with status 1, `dpkg -r` removes it
#    (needs root; as another user these three steps are skipped, loudly);
#  - `DESTDIR=... cmake --install` lays out exactly bin/zapFiles and
#    share/man/man1/zapFiles.1 under the prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=$PWD/build-pkg
work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    dpkg -r zapfiles >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAP_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$jobs" --target zapFiles
rm -f "$build"/zapfiles_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/zapfiles_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no zapfiles_*.deb"
[ "${#debs[@]}" -eq 1 ] || fail "more than one package: ${debs[*]}"
deb=${debs[0]}
echo "package: ${deb##*/}"

# What the package says of itself.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zapfiles ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
case "$depends" in
  *libc6*) ;;
  *) fail "Depends not computed from the binary: '$depends'" ;;
esac
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
echo "depends: $depends"

# What it holds.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | sort >"$work/contents"
grep -qx /usr/bin/zapFiles "$work/contents" || fail "no /usr/bin/zapFiles"
grep -qx /usr/share/man/man1/zapFiles.1 "$work/contents" ||
  fail "no /usr/share/man/man1/zapFiles.1"

# The manual page: groff's warnings go to standard error.
man --warnings -l docs/zapFiles.1 >/dev/null 2>"$work/man.err" || true
if [ -s "$work/man.err" ]; then
  cat "$work/man.err" >&2
  fail "man --warnings reports problems in docs/zapFiles.1"
fi

expected_help() {
  printf '%s\n' \
    "zapFiles v1.0 - delete all files specified." \
    "usage: zapFiles [-d] [-s] filespec1 [filespec2 ... filespecN]" \
    "   -d = dangerous mode (no confirm)" \
    "   -s = silent mode (no report as files are deleted)" \
    "        defaults : confirm and not silent" \
    "" \
    "Revision level = 0, Release date = 12/18/91."
}

# Runs a zapFiles with no parameters and no controlling terminal (setsid),
# so that its console is standard output, and checks help text and status.
check_help() {
  local program=$1 status=0
  setsid -w "$program" </dev/null >"$work/help.out" 2>"$work/help.err" ||
    status=$?
  [ "$status" -eq 1 ] || fail "$program without parameters: status $status"
  tr -d '\r' <"$work/help.out" | diff -u <(expected_help) - ||
    fail "$program without parameters: not the help text"
  [ ! -s "$work/help.err" ] || fail "$program wrote to standard error"
}

if [ "$(id -u)" -eq 0 ]; then
  if dpkg-query -W -f='${Status}' zapfiles 2>/dev/null |
    grep -q 'install ok installed'; then
    fail "zapfiles is installed already; remove it first (dpkg -r zapfiles)"
  fi
  installed=1
  dpkg -i "$deb" >/dev/null
  [ -x /usr/bin/zapFiles ] || fail "dpkg -i left no /usr/bin/zapFiles"
  file -b /usr/bin/zapFiles | grep -q '^ELF' ||
    fail "/usr/bin/zapFiles is not an ELF program"
  check_help /usr/bin/zapFiles
  if [ -e /usr/share/man/man1/zapFiles.1 ]; then
    man --warnings -l /usr/share/man/man1/zapFiles.1 >/dev/null \
      2>"$work/man.err" || true
    [ ! -s "$work/man.err" ] || fail "installed manual page has warnings"
  elif grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    echo "note: dpkg is set to leave out manual pages (path-exclude);" \
      "the package holds it, the system did not install it"
  else
    fail "dpkg -i left no /usr/share/man/man1/zapFiles.1"
  fi
  dpkg -r zapfiles >/dev/null
  installed=0
  [ ! -e /usr/bin/zapFiles ] || fail "dpkg -r left /usr/bin/zapFiles"
  if dpkg-query -W -f='${Status}' zapfiles 2>/dev/null |
    grep -q 'install ok installed'; then
    fail "dpkg -r did not remove zapfiles"
  fi
  echo "dpkg -i, the installed zapFiles and dpkg -r: fine"
else
  echo "SKIPPED: dpkg -i / run / dpkg -r need root; the built program is" \
    "checked instead"
  check_help "$build/zapFiles"
fi

# A staged install from the build tree.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
(cd "$stage/usr/local" && find . -type f | sed 's|^\./||' | sort) \
  >"$work/staged"
printf '%s\n' bin/zapFiles share/man/man1/zapFiles.1 |
  diff -u - "$work/staged" || fail "DESTDIR install lays out other files"
[ -x "$stage/usr/local/bin/zapFiles" ] || fail "staged zapFiles not executable"
cmp -s docs/zapFiles.1 "$stage/usr/local/share/man/man1/zapFiles.1" ||
  fail "staged manual page differs from docs/zapFiles.1"
check_help "$stage/usr/local/bin/zapFiles"
echo "package checks passed"
