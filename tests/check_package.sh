#!/usr/bin/env bash
# Checks the Debian package of version VERSION that cpack made in FOLDER:
# its control data and contents; then unpacks it into a scratch root, runs
# the unpacked program on a small page through a pipe, and renders the
# manual with every warning treated as an error.
# Usage: check_package.sh VERSION FOLDER
set -euo pipefail

fail() {
  echo "check_package: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: check_package.sh VERSION FOLDER"
version=$1
debs=("$2"/httplinks_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package of version $version in $2"
deb=${debs[0]}
info=$(dpkg-deb --info "$deb")
for field in "Package: httplinks" "Version: $version" "Maintainer: " "Description: "; do
  grep -q "^ $field" <<<"$info" || fail "control data lacks '$field'"
done
# The description's lines are text to wrap: a line that starts with more
# than the one space of a continuation line is shown as preformatted.
description=$(dpkg-deb --field "$deb" Description)
! grep -q '^  ' <<<"$description" || fail "a description line is preformatted: $(grep '^  ' <<<"$description" | head -n 1)"
# The program needs the C library and nothing else.
grep -Eq '^ Depends: libc6( \(>= [0-9.]+\))?$' <<<"$info" ||
  fail "the package depends on more than the C library: $(grep '^ Depends:' <<<"$info")"
contents=$(dpkg-deb --contents "$deb")
grep -qx ' Recommends: parallel, rsync' <<<"$info" || fail "the package does not recommend parallel and rsync"
for path in ./usr/bin/httplinks ./usr/bin/httplinks-pages ./usr/share/man/man1/httplinks.1.gz \
  ./usr/share/man/man1/httplinks-pages.1.gz ./usr/share/doc/httplinks/README.md \
  ./usr/share/doc/httplinks/LICENSE ./usr/share/doc/httplinks/copyright ./usr/share/doc/httplinks/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/installed"
mkdir "$root/work"
printf '<p><a href="http://example.com/">Home</a>\r\n<a href="http://example.org/x">Two\r\nlines</a><p>' \
  >"$root/work/page.html"
(cd "$root/work" && printf 'page.html links.txt\n' | "$root/installed/usr/bin/httplinks" >prompts 2>errors) ||
  fail "the installed program failed: $(cat "$root/work/errors")"
[ "$(cat "$root/work/prompts")" = "input html file:output file:" ] || fail "unexpected prompts"
[ ! -s "$root/work/errors" ] || fail "unexpected errors: $(cat "$root/work/errors")"
printf 'http://example.com/\tHome\r\nhttp://example.org/x\tTwo lines\r\n' >"$root/expected"
cmp "$root/expected" "$root/work/links.txt" || fail "unexpected link list"

for manual in "$root"/installed/usr/share/man/man1/httplinks*.1.gz; do
  warnings=$(zcat "$manual" | groff -ww -man -z 2>&1)
  [ -z "$warnings" ] || fail "the manual ${manual##*/} renders with warnings: $warnings"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual ${manual##*/} renders with warnings: $warnings"
  fi
done
[ -x "$root/installed/usr/bin/httplinks-pages" ] || fail "httplinks-pages is not executable"
if command -v lintian >/dev/null; then
  findings=$(lintian --allow-root "$deb" | grep -E '^[EW]:' || true)
  [ -z "$findings" ] || fail "lintian: $findings"
fi
echo "package $deb: contents, installed run and manual checked"
