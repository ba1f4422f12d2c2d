#!/usr/bin/env bash
# Makes the static archive with the configure preset PRESET in BUILD, as a
# user would, and checks it: its name and exact contents, a program with no
# shared library to load, a run of the unpacked program through a pipe, a
# run in an empty root with nothing but the program and a page, and
# httplinks-pages and the manuals found through PATH alone.
# Usage: check_linux_archive.sh SOURCE PRESET BUILD VERSION PROCESSOR
set -euo pipefail

fail() {
  echo "check_linux_archive: $*" >&2
  exit 1
}

[ $# -eq 5 ] || fail "usage: check_linux_archive.sh SOURCE PRESET BUILD VERSION PROCESSOR"
source_dir=$1 preset=$2 build=$3 version=$4 processor=$5
(cd "$source_dir" && cmake --preset "$preset" -B "$build" >/dev/null && cmake --build "$build" >/dev/null) ||
  fail "the $preset build failed"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >/dev/null || fail "cpack failed"
name=httplinks-$version-linux-$processor
archive=$build/packages/$name.tar.gz
[ -f "$archive" ] || fail "no $archive"

expected="$name/LICENSE
$name/README.md
$name/bin/
$name/bin/httplinks
$name/bin/httplinks-pages
$name/changelog.gz
$name/copyright
$name/share/
$name/share/man/
$name/share/man/man1/
$name/share/man/man1/httplinks-pages.1.gz
$name/share/man/man1/httplinks.1.gz"
contents=$(tar -tzf "$archive" | LC_ALL=C sort)
[ "$contents" = "$expected" ] || fail "the archive holds: $contents"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
tar -xzf "$archive" -C "$root"
program=$root/$name/bin/httplinks
dynamic=$(readelf -d "$program")
! grep -q '(NEEDED)' <<<"$dynamic" || fail "the program needs shared libraries: $(grep '(NEEDED)' <<<"$dynamic")"
readelf -h "$program" | grep -q 'Type: *DYN' || fail "the program is not position-independent"

page='<p><a href="http://example.com/">Home</a>\r\n<a href="http://example.org/x">Two\r\nlines</a><p>'
links='http://example.com/\tHome\r\nhttp://example.org/x\tTwo lines\r\n'
printf '%b' "$links" >"$root/expected"
mkdir "$root/work"
printf '%b' "$page" >"$root/work/page.html"
(cd "$root/work" && printf 'page.html links.txt\n' | "$program" >prompts 2>errors) ||
  fail "the unpacked program failed: $(cat "$root/work/errors")"
[ "$(cat "$root/work/prompts")" = "input html file:output file:" ] || fail "unexpected prompts"
[ ! -s "$root/work/errors" ] || fail "unexpected errors: $(cat "$root/work/errors")"
cmp "$root/expected" "$root/work/links.txt" || fail "unexpected link list"

# An empty root: no C library, no /dev, no shell; only root may enter one,
# and a program of another processor needs its emulator there.
if [ "$(id -u)" -eq 0 ] && [ "$(uname -m)" = "$processor" ]; then
  mkdir "$root/empty"
  cp "$program" "$root/empty/httplinks"
  printf '%b' "$page" >"$root/empty/page.html"
  printf 'page.html links.txt\n' | chroot "$root/empty" /httplinks >/dev/null || fail "the run in an empty root failed"
  cmp "$root/expected" "$root/empty/links.txt" || fail "unexpected link list in an empty root"
  echo "the run in an empty root gave the list"
else
  echo "no run in an empty root: it needs root and this machine's processor"
fi

mkdir "$root/pages"
printf '%b' "$page" >"$root/pages/page.html"
PATH=$root/$name/bin:$PATH httplinks-pages -q "$root/pages" || fail "httplinks-pages failed"
cmp "$root/expected" "$root/pages/page.html.links" || fail "unexpected list from httplinks-pages"
if command -v man >/dev/null; then
  for manual in httplinks httplinks-pages; do
    found=$(PATH=$root/$name/bin:$PATH man -w "$manual")
    [ "$found" = "$root/$name/share/man/man1/$manual.1.gz" ] || fail "man finds $manual at $found"
  done
fi
echo "archive $archive: contents, unpacked runs, httplinks-pages and the manuals checked"
