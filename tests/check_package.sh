#!/usr/bin/env bash
# Builds the Debian package, checks its control data and contents, unpacks it
# into a scratch root, runs the unpacked program on a small page through a
# pipe, and renders the manual with every warning treated as an error.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check_package: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(httplinks VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
cmake --workflow --preset package >/dev/null
deb=$(ls build/package/httplinks_*.deb)
info=$(dpkg-deb --info "$deb")
for field in "Package: httplinks" "Version: $version" "Maintainer: " "Description: "; do
  grep -q "^ $field" <<<"$info" || fail "control data lacks '$field'"
done
# The program needs the C library and nothing else.
grep -Eq '^ Depends: libc6( \(>= [0-9.]+\))?$' <<<"$info" ||
  fail "the package depends on more than the C library: $(grep '^ Depends:' <<<"$info")"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/httplinks ./usr/share/man/man1/httplinks.1.gz ./usr/share/doc/httplinks/README.md \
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

manual="$root/installed/usr/share/man/man1/httplinks.1.gz"
warnings=$(zcat "$manual" | groff -ww -man -z 2>&1)
[ -z "$warnings" ] || fail "the manual renders with warnings: $warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual renders with warnings: $warnings"
fi
if command -v lintian >/dev/null; then
  findings=$(lintian --allow-root "$deb" | grep -E '^[EW]:' || true)
  [ -z "$findings" ] || fail "lintian: $findings"
fi
echo "package $deb: contents, installed run and manual checked"
