#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: builds the Debian package from debian/ as a distribution
# does (dpkg-buildpackage -us -uc -b, Debian's hardening flags, no tests),
# twice, from copies of the tree in two different folders, and checks it
# the way a Debian maintainer and a user meet it:
#  - reproducible: the two builds give the same .deb, byte for byte (dates
#    from the changelog, SOURCE_DATE_EPOCH, as dpkg sets it);
#  - the control fields: zapfiles 1.0, section utils, a maintainer, no
#    made-up homepage, dependencies computed from the binary, a long
#    description;
#  - what it holds: the program, the compressed manual page, the copyright
#    file, the compressed changelog, the bash, fish and zsh completions;
#  - lintian --pedantic on the .changes: any error or warning fails (info
#    tags are shown), and so does an override that is no longer used;
#  - hardening-check on the packaged program: PIE, stack protector,
#    fortified calls, RELRO, BIND_NOW (control flow protection as explained
#    below);
#  - the manual page formats without a single warning (LANG=C, as a user
#    without a UTF-8 locale reads it), the source and the packaged one;
#  - the unpacked package's zapFiles (dpkg -x into a private directory) with
#    no parameters shows its help text and ends with status 1;
#  - as root, `dpkg -i` installs it, the installed zapFiles does the same and
#    `dpkg -r` removes it; skipped with a message when zapfiles is installed
#    on the machine already (it is left as it is) or when not root;
#  - `DESTDIR=... cmake --install` lays out exactly bin/zapFiles, the manual
#    page and the completions under the prefix.
# dpkg-buildpackage writes its results next to the source tree, so the
# tree (tracked and new files, as they are now) is copied into a private
# directory first; nothing is written into the worktree.
set -euo pipefail
cd "$(dirname "$0")/../.."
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

# Builds the package from a copy of the tree in folder $1; prints the
# path of the .deb.
build_in() {
  local top=$1 tree=$1/zapfiles-1.0
  mkdir -p "$tree"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done | xargs -0 cp --parents -t "$tree"
  (cd "$tree" && dpkg-buildpackage -us -uc -b >"$top/build.log" 2>&1) || {
    cat "$top/build.log" >&2
    fail "dpkg-buildpackage in $top"
  }
  echo "$top/zapfiles_1.0_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
}
deb=$(build_in "$work/one")
again=$(build_in "$work/two/another/folder")
[ -f "$deb" ] || fail "dpkg-buildpackage made no $deb"
echo "package: ${deb##*/}"
if ! cmp -s "$deb" "$again"; then
  diffoscope "$deb" "$again" 2>/dev/null | head -40 >&2 || true
  fail "two builds in different folders differ"
fi
echo "reproducible: sha256 $(sha256sum <"$deb" | cut -d' ' -f1), twice"
changes=${deb%.deb}.changes
build=$work/one/zapfiles-1.0/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)

# What the package says of itself.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zapfiles ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
case "$(field Maintainer)" in
  *' <'*'@'*'>') ;;
  *) fail "Maintainer is not a name and an address: '$(field Maintainer)'" ;;
esac
# There is no project site to name; a Homepage, if one is ever given, must
# be a real https address.
case "$(field Homepage)" in
  '') ;;
  *example.* | *.invalid* | *localhost*) fail "Homepage is a placeholder: '$(field Homepage)'" ;;
  https://*) ;;
  *) fail "Homepage is '$(field Homepage)'" ;;
esac
depends=$(field Depends)
case "$depends" in
  *libc6*libutf8proc*) ;;
  *) fail "Depends not computed from the binary: '$depends'" ;;
esac
# A synopsis, then paragraphs separated by " ." lines.
description=$(field Description)
grep -qx ' \.' <<<"$description" ||
  fail "the long description has no paragraphs"
echo "depends: $depends"

# What it holds.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | sort >"$work/contents"
for path in /usr/bin/zapFiles /usr/share/man/man1/zapFiles.1.gz \
  /usr/share/doc/zapfiles/copyright /usr/share/doc/zapfiles/changelog.gz \
  /usr/share/bash-completion/completions/zapFiles \
  /usr/share/fish/vendor_completions.d/zapFiles.fish \
  /usr/share/zsh/vendor-completions/_zapFiles; do
  grep -qx "$path" "$work/contents" || fail "no $path in the package"
done
! grep -q '\.1$' "$work/contents" || fail "an uncompressed manual page"

# Lintian, on the .changes (the packages and the upload). It warns about
# running as root, which CI does; that line is no finding.
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning \
  "$changes" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges is not recommended' "$work/lintian" |
  sed 's/^/lintian: /' || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"
! grep -q 'unused-override\|mismatched-override' "$work/lintian" ||
  fail "lintian reports an override that is not used"
echo "lintian: no errors, no warnings"

unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"

# Hardening. Control flow protection needs start-up files built for it,
# which a dpkg without the "branch" hardening feature (before 1.22) does not
# go with; it is required where dpkg has that feature.
hardening=()
features=$(dpkg-buildflags --query-features hardening)
grep -qx 'Feature: branch' <<<"$features" || hardening+=(--nocfprotection)
hardening-check "${hardening[@]}" "$unpacked/usr/bin/zapFiles" ||
  fail "hardening-check"
grep -q -- '-D_FORTIFY_SOURCE=[23]' "$build/compile_commands.json" ||
  fail "the package was compiled without _FORTIFY_SOURCE"

# The manual pages: groff's warnings go to standard error.
check_manual() {
  LANG=C LC_ALL=C man --warnings -l "$1" >/dev/null 2>"$work/man.err" || true
  if [ -s "$work/man.err" ]; then
    cat "$work/man.err" >&2
    fail "man --warnings reports problems in $1"
  fi
}
check_manual docs/zapFiles.1
check_manual "$unpacked/usr/share/man/man1/zapFiles.1.gz"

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
check_help "$unpacked/usr/bin/zapFiles"

is_installed() {
  dpkg-query -W -f='${Status}' zapfiles 2>/dev/null |
    grep -q 'install ok installed'
}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: dpkg -i / run / dpkg -r need root; the unpacked package" \
    "was checked instead"
elif is_installed; then
  echo "SKIPPED: dpkg -i / run / dpkg -r: zapfiles" \
    "$(dpkg-query -W -f='${Version}' zapfiles) is installed on this machine" \
    "already and is left alone; the unpacked package was checked instead"
else
  installed=1
  dpkg -i "$deb" >/dev/null
  [ -x /usr/bin/zapFiles ] || fail "dpkg -i left no /usr/bin/zapFiles"
  file -b /usr/bin/zapFiles | grep -q '^ELF' ||
    fail "/usr/bin/zapFiles is not an ELF program"
  check_help /usr/bin/zapFiles
  if [ -e /usr/share/man/man1/zapFiles.1.gz ]; then
    check_manual /usr/share/man/man1/zapFiles.1.gz
  elif grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    echo "note: dpkg is set to leave out manual pages (path-exclude);" \
      "the package holds it, the system did not install it"
  else
    fail "dpkg -i left no /usr/share/man/man1/zapFiles.1.gz"
  fi
  dpkg -r zapfiles >/dev/null
  installed=0
  [ ! -e /usr/bin/zapFiles ] || fail "dpkg -r left /usr/bin/zapFiles"
  ! is_installed || fail "dpkg -r did not remove zapfiles"
  echo "dpkg -i, the installed zapFiles and dpkg -r: fine"
fi

# A staged install from the build tree.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
(cd "$stage/usr/local" && find . -type f | sed 's|^\./||' | sort) \
  >"$work/staged"
printf '%s\n' bin/zapFiles share/bash-completion/completions/zapFiles \
  share/fish/vendor_completions.d/zapFiles.fish share/man/man1/zapFiles.1 \
  share/zsh/vendor-completions/_zapFiles |
  diff -u - "$work/staged" || fail "DESTDIR install lays out other files"
[ -x "$stage/usr/local/bin/zapFiles" ] || fail "staged zapFiles not executable"
cmp -s docs/zapFiles.1 "$stage/usr/local/share/man/man1/zapFiles.1" ||
  fail "staged manual page differs from docs/zapFiles.1"
check_help "$stage/usr/local/bin/zapFiles"
echo "package checks passed"
