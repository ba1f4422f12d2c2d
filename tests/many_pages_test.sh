#!/usr/bin/env bash
# The README's recipe for a folder of saved pages, over a few hundred pages in
# two folders: each page's list must be the one a single run writes, and a
# page whose path holds white space or a 0x1A must be left out.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pages/sub" "$work/pages/with space"
for i in $(seq 1 300); do
  folder=pages
  [ $((i % 3)) -eq 0 ] && folder=pages/sub
  {
    printf '<html><body>\r\n'
    for j in $(seq 0 $((i % 7))); do
      printf '<p><a class="x" href="http://example.com/%d/%d">Link\r\n%d</a>\r\n' "$i" "$j" "$j"
    done
  } >"$work/$folder/page$i.html"
done
printf '<a href="http://spaced/">x</a><p>' >"$work/pages/with space/left out.html"
printf '<a href="http://spaced/">x</a><p>' >"$work/pages/left out.html"
mark=$(printf '\032')
printf '<a href="http://marked/">x</a><p>' >"$work/pages/left${mark}out.html"
cd "$work"
export PATH="$(dirname "$program"):$PATH"

# The recipe, as the README gives it.
find pages -type f -name '*.html' ! -path '*[[:space:]]*' ! -path "*$(printf '\032')*" -print0 |
  xargs -0 -P "$(nproc)" -I{} sh -c 'printf "%s %s.links\n" "$1" "$1" | httplinks >/dev/null' sh {}

pages=0
while IFS= read -r -d '' page; do
  printf '%s single.txt\n' "$page" | "$program" >/dev/null
  cmp -s single.txt "$page.links" || { echo "many_pages: $page.links differs from a single run" >&2; exit 1; }
  pages=$((pages + 1))
done < <(find pages -name 'page*.html' -print0)
[ "$pages" -eq 300 ] || { echo "many_pages: $pages pages, not 300" >&2; exit 1; }
if [ -n "$(find pages -name '*.links' -path '*[[:space:]]*')" ]; then
  echo "many_pages: a page whose path holds white space was not left out" >&2
  exit 1
fi
if [ -n "$(find pages -name "*$mark*.links")" ] || [ -n "$(find pages -name 'left.links')" ]; then
  echo "many_pages: a page whose path holds a 0x1A was not left out" >&2
  exit 1
fi
echo "many_pages: $pages lists, each as a single run writes it"
