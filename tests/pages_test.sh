#!/usr/bin/env bash
# httplinks-pages over a folder of about 300 pages in nested folders, some
# with white space, 0x1A or paths too long to answer in their names, and some
# that cannot be read: each engine writes every list as a single run writes
# it, a few pages' lists are compared with lists written by hand, the
# failures are logged with their lines, a re-run takes only the logged pages,
# an update only the changed ones, and the gathered file tags each record.
# Usage: pages_test.sh PROGRAM PAGES_COMMAND
set -euo pipefail

program=$(realpath "$1")
pages_command=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$program" "$work/bin/httplinks"
export PATH="$work/bin:$PATH"
export LC_ALL=C

fail() {
  echo "pages_test: $*" >&2
  exit 1
}

mark=$(printf '\032')
long=$(printf 'l%.0s' $(seq 200))
site=$work/site

# A page whose one link names its place, with CR LF line ends.
write_page() {
  mkdir -p "${1%/*}"
  printf '<p>\r\n<a href="http://example.com/%s">Page\r\n%s</a><p>' "$2" "$2" >"$1"
}

make_site() {
  local n=0 folder
  for folder in a a/b a/b/c a/b/c/d "with space" "with space/inner dir" "$long" "$long/$long" "x${mark}y" d/e/f/g; do
    for name in page.html "two words.htm" "Upper.HTML" "x.XHTML" "tab	name.html" "mark${mark}.html"; do
      for copy in 1 2 3 4 5; do
        n=$((n + 1))
        write_page "$site/$folder/$copy-$name" "$n"
      done
    done
  done
  printf 'not a page' >"$site/a/notes.txt"
  ln -s nowhere "$site/a/dangling.html"
  mkdir -p "$site/a/folder.html"
  write_page "$site/a/folder.html/inside.html" inside
  # Pages whose lists were written by hand.
  printf '<a href="http://a.example/">A\r\nB</a><p><a title="t" href="http://b.example/x y">C</a>' >"$site/hand 1.html"
  printf 'http://a.example/\tA B\r\nhttp://b.example/x y\tC\r\n' >"$work/hand 1.expected"
  printf 'no links\032<a href="http://after.example/">late</a>' >"$site/a/hand2.htm"
  : >"$work/hand2.expected"
}

# The list that a single run writes for the page, through a copy with a plain name.
single_run_list() {
  cp -- "$1" "$work/single.html"
  rm -f "$work/single.links"
  (cd "$work" && printf 'single.html single.links\n' | httplinks >/dev/null)
  cat "$work/single.links"
}

# Checks every list of the pages that can be read against a single run's.
check_lists() {
  local lists=$1 checked=0 page list
  while IFS= read -r -d '' page; do
    [ -f "$page" ] || continue
    list=$lists/${page#"$site"/}.links
    [ "$lists" != "$site" ] || list=$page.links
    [ -f "$list" ] || fail "no list for $page"
    cmp -s <(single_run_list "$page") "$list" || fail "the list of $page differs from a single run's"
    checked=$((checked + 1))
  done < <(find "$site" -type f \( -name '*.[hH][tT][mM]' -o -name '*.[hH][tT][mM][lL]' -o -name '*.[xX][hH][tT][mM][lL]' \) -print0)
  [ "$checked" -ge 300 ] || fail "only $checked lists checked"
  cmp -s "$work/hand 1.expected" "$lists/hand 1.html.links" || fail "the hand-written list of 'hand 1.html' differs"
  cmp -s "$work/hand2.expected" "$lists/a/hand2.htm.links" || fail "the hand-written list of hand2.htm differs"
}

# Checks the failure log: the two pages that cannot be read, with status 1 and the program's line.
check_log() {
  local log=$1
  [ "$(wc -l <"$log")" -eq 2 ] || fail "the failure log holds $(wc -l <"$log") lines: $(cat "$log")"
  grep -qxF "$site/a/dangling.html	1	httplinks: $site/a/dangling.html: No such file or directory" "$log" ||
    fail "the failure log lacks the dangling link: $(cat "$log")"
  grep -qxF "$site/a/folder.html	1	httplinks: $site/a/folder.html: Is a directory" "$log" ||
    fail "the failure log lacks the folder: $(cat "$log")"
}

make_site
cd "$work"
engines=(xargs)
if command -v parallel >/dev/null; then engines+=(parallel); else echo "pages_test: no GNU parallel: its engine is not tried"; fi
for engine in "${engines[@]}"; do
  rm -rf "$work/lists" "$work/failed"
  status=0
  "$pages_command" -q -e "$engine" -j 4 -b 7 -o "$work/lists" -l "$work/failed" "$site" 2>"$work/summary" || status=$?
  [ "$status" -eq 1 ] || fail "$engine: status $status, not 1, with two pages that fail"
  grep -qxF "httplinks-pages: 305 pages: 303 lists written, 2 failed (see $work/failed)" "$work/summary" ||
    fail "$engine: summary: $(cat "$work/summary")"
  check_lists "$work/lists"
  check_log "$work/failed"
done

# Beside the pages, with a gathered file; then a re-run of the logged pages
# only, after a page was added, with one of them mended.
"$pages_command" -q -g "$work/all.txt" -l "$work/failed" "$site" 2>/dev/null && fail "status 0 with pages that fail"
check_lists "$site"
check_log "$work/failed"
escaped_long="$site/$long/$long/1-tab\\tname.html"
grep -qF "$escaped_long	http://example.com/" "$work/all.txt" || fail "the gathered file lacks the escaped name $escaped_long"
[ "$(grep -c $'\r$' "$work/all.txt")" -eq 303 ] || fail "the gathered file holds $(grep -c . "$work/all.txt") records, not 303"
grep -qxF "$site/hand 1.html	http://b.example/x y	C"$'\r' "$work/all.txt" || fail "the gathered file lacks a hand-written record"

write_page "$site/a/added.html" added
rm "$site/a/dangling.html"
write_page "$site/a/dangling.html" mended
status=0
"$pages_command" -q -r "$work/failed" -l "$work/failed" "$site" 2>"$work/summary" || status=$?
[ "$status" -eq 1 ] || fail "re-run: status $status"
grep -qxF "httplinks-pages: 2 pages: 1 lists written, 1 failed (see $work/failed)" "$work/summary" ||
  fail "re-run: summary: $(cat "$work/summary")"
[ ! -e "$site/a/added.html.links" ] || fail "the re-run ran a page that the log does not name"
cmp -s <(single_run_list "$site/a/dangling.html") "$site/a/dangling.html.links" || fail "the re-run did not write the mended page's list"
grep -qF "folder.html	1	" "$work/failed" || fail "the re-run's log lacks the page that still fails"

# An update runs only the pages changed since their lists.
sleep 1
write_page "$site/a/b/1-page.html" changed
"$pages_command" -q -u -l "$work/failed" "$site" 2>"$work/summary" || true
grep -qxF "httplinks-pages: 306 pages: 2 lists written, 1 failed, 303 up to date (see $work/failed)" "$work/summary" ||
  fail "update: summary: $(cat "$work/summary")"
cmp -s <(single_run_list "$site/a/b/1-page.html") "$site/a/b/1-page.html.links" || fail "the update did not write the changed page's list"
"$pages_command" -q -l "$work/failed" "$site" 2>"$work/summary" || true
grep -qxF "httplinks-pages: 306 pages: 305 lists written, 1 failed (see $work/failed)" "$work/summary" ||
  fail "without -u: summary: $(cat "$work/summary")"

# Pages at the edges of the names: a path of exactly the longest answer that
# fails, logged under its own path; a CR in a name; a backslash beside a TAB,
# which the log and the gathered file tell apart; and a list that cannot be
# moved to its place, since a file stands where its folder would be.
edge=$work/edge
mkdir -p "$edge/sp ace"
short_enough=$edge/$(printf 'n%.0s' $(seq $((255 - ${#edge} - 6)))).html
[ "${#short_enough}" -eq 255 ] || fail "the longest path is ${#short_enough} bytes, not 255"
ln -s nowhere "$short_enough"
write_page "$edge/cr"$'\r'"name.html" cr
write_page "$edge/a\\tb.html" backslash
write_page "$edge/a"$'\t'"b.html" tab
ln -s nowhere "$edge/gone\\tx.html"
write_page "$edge/sp ace/p.html" moved
mkdir "$work/edge-lists"
: >"$work/edge-lists/sp ace"
status=0
"$pages_command" -q -o "$work/edge-lists" -g "$work/edge.txt" -l "$work/edge.failed" "$edge" 2>"$work/summary" ||
  status=$?
[ "$status" -eq 1 ] || fail "edges: status $status, not 1"
grep -qxF "$short_enough	1	httplinks: $short_enough: No such file or directory" "$work/edge.failed" ||
  fail "edges: the log lacks the page of 255 bytes under its own path: $(cat "$work/edge.failed")"
grep -qxF "$edge/gone\\\\tx.html	1	httplinks: $edge/gone\\tx.html: No such file or directory" "$work/edge.failed" ||
  fail "edges: the log does not double the backslash: $(cat "$work/edge.failed")"
grep -qxF "$edge/sp ace/p.html	1	httplinks-pages: $work/edge-lists/sp ace/p.html.links: cannot write the list there" \
  "$work/edge.failed" || fail "edges: the log lacks the list that could not be moved: $(cat "$work/edge.failed")"
[ "$(wc -l <"$work/edge.failed")" -eq 3 ] || fail "edges: the log holds more than three pages: $(cat "$work/edge.failed")"
cmp -s <(single_run_list "$edge/cr"$'\r'"name.html") "$work/edge-lists/cr"$'\r'"name.html.links" ||
  fail "edges: the page with a CR in its name has no list of its own"
grep -qxF "$edge/a\\\\tb.html	http://example.com/backslash	Page backslash"$'\r' "$work/edge.txt" &&
  grep -qxF "$edge/a\\tb.html	http://example.com/tab	Page tab"$'\r' "$work/edge.txt" ||
  fail "edges: the gathered file does not tell a backslash from a TAB: $(cat -A "$work/edge.txt")"

# An update of a folder that is all up to date runs nothing, says so, and succeeds.
fresh=$work/fresh
write_page "$fresh/1.html" 1
write_page "$fresh/2.html" 2
"$pages_command" -q "$fresh" 2>/dev/null || fail "fresh: the first run failed"
status=0
"$pages_command" -q -u "$fresh" 2>"$work/summary" || status=$?
[ "$status" -eq 0 ] || fail "all up to date: status $status, not 0"
[ "$(cat "$work/summary")" = "httplinks-pages: 2 pages: 0 lists written, 0 failed, 2 up to date" ] ||
  fail "all up to date: $(cat "$work/summary")"

# Usage errors.
for arguments in "" "-j 0 $site" "-e other $site" "$work/nowhere" "-s $site"; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  "$pages_command" $arguments 2>/dev/null || status=$?
  [ "$status" -eq 2 ] || fail "'$arguments': status $status, not 2"
done
# Runs that stop, fail part of the way or meet odd folders, one row each:
# its set-up, its arguments, the status, the summary and what the log and the
# lists must then be. A stand-in httplinks, first on PATH, acts on the pages
# named for it (by the name or, for a page staged under a number, by the
# name the page's text holds): die.html kills the batch that runs it,
# lost.html kills it and removes its status, half.html writes part of its
# list and fails, wide-N.html counts the pages running with it; the rest go
# to the real one, the second of them after a pause while slow-started is
# missing, so that a signal then finds one page run.
standin=$work/standin
mkdir "$standin"
cat >"$standin/httplinks" <<STANDIN
#!/bin/sh
read -r input output
case \$input\$(head -c 100 "\$input" 2>/dev/null) in
*die.html*) [ ! -e "\$input" ] || { kill -KILL \$PPID; exit 1; } ;;
*lost.html*) rm -f "\$input.status"; kill -KILL \$PPID; exit 1 ;;
*half.html*) printf 'http://half/\\tcut' >"\$output"; echo "httplinks: \$output: write error: No space left on device" >&2; exit 1 ;;
*wide-*.html*) mkdir -p "$work/now"; : >"$work/now/\$\$"; sleep 0.5; ls "$work/now" | wc -l >>"$work/at-once"; rm "$work/now/\$\$" ;;
*) [ ! -e "$work/slow-first" ] || [ -e "$work/slow-started" ] || { : >"$work/slow-started"; sleep 2; }
  : >"$work/slow-first" ;;
esac
printf '%s %s\\n' "\$input" "\$output" | "$program"
STANDIN
chmod +x "$standin/httplinks"
: >"$work/slow-started"
rows=$work/rows
tmp=$work/row-tmp

# A folder of ten pages; $1 names one page to add that the stand-in acts on.
row_site() {
  rm -rf "$rows" "$tmp"
  mkdir -p "$rows/site" "$tmp"
  for n in 0 1 2 3 4 5 6 7 8 9; do write_page "$rows/site/$n.html" "$n"; done
  [ -z "${1-}" ] || write_page "$rows/site/$1" "$1"
}

# Runs the command in the rows' folder with the stand-in first on PATH and
# TMPDIR its own; sets status and summary.
row_run() {
  status=0
  (cd "$rows" && PATH="$standin:$PATH" TMPDIR=${row_tmpdir:-$tmp} "$pages_command" -q "$@") 2>"$rows/summary" ||
    status=$?
  summary=$(cat "$rows/summary")
}

expect() {
  [ "$status" -eq "$1" ] || fail "$row: status $status, not $1 ($summary)"
  [ -z "${2-}" ] || grep -qxF -- "$2" "$rows/summary" || fail "$row: summary: $summary"
}

# Every page of the site has its list, or a line in the log.
each_page_listed_or_logged() {
  for page in "$rows"/site/*.html; do
    [ -f "$page.links" ] || grep -qF "site/${page##*/}	" "$rows/failed" || fail "$row: $page has no list and no log line"
  done
}

for row in interrupt terminate batch_killed half_written folder_link dash_folder unreadable_folder blank_log_line \
  lists_inside unwritable_gather unwritable_log tmpdir_with_space path_past_the_limit folder_at_a_lists_place tmpdir_missing \
  tmpdir_full pages_at_once staged staged_killed; do
  case $row in staged*)
    if ! command -v parallel >/dev/null || ! command -v rsync >/dev/null; then
      echo "pages_test: $row: needs GNU parallel and rsync: not tried"
      continue
    fi
    ;;
  esac
  case $row in
  interrupt | terminate)
    row_site
    rm -f "$work/slow-started" "$work/slow-first"
    # An interrupt goes to the command alone, as kill sends it; a
    # termination to its whole process group, as a service manager sends it.
    signal=INT expected=130
    [ "$row" = interrupt ] || signal=TERM expected=143
    set -m
    (cd "$rows" && PATH="$standin:$PATH" TMPDIR=$tmp exec "$pages_command" -q -j 1 -b 2 -l "$rows/failed" site) \
      2>"$rows/summary" &
    pid=$!
    set +m
    for _ in $(seq 100); do [ -e "$work/slow-started" ] && break; sleep 0.05; done
    if [ "$row" = interrupt ]; then kill -"$signal" "$pid"; else kill -"$signal" -- -"$pid"; fi
    status=0
    wait "$pid" || status=$?
    summary=$(cat "$rows/summary")
    expect "$expected"
    [ -z "$(find "$rows/site" -name '.httplinks-pages-*')" ] || fail "$row: a temporary list was left"
    grep -qxF "httplinks-pages: stopped by SIG$signal" "$rows/summary" || fail "$row: summary: $summary"
    grep -q "not run (see $rows/failed)" "$rows/summary" || fail "$row: the summary does not count the pages not run"
    grep -qF "	notrun	httplinks-pages: not run" "$rows/failed" || fail "$row: the log has no page not run"
    each_page_listed_or_logged
    [ -z "$(ls -A "$tmp")" ] || fail "$row: the work folder was left: $(ls -A "$tmp")"
    lists=$(find "$rows/site" -name '*.links' | wc -l)
    [ "$lists" -gt 0 ] || fail "$row: the page run before the signal has no list"
    sleep 1
    [ "$(find "$rows/site" -name '*.links' | wc -l)" -eq "$lists" ] || fail "$row: lists were written after the end"
    ;;
  batch_killed)
    row_site die.html
    row_run -j 1 -b 3 -l "$rows/failed" site
    expect 1
    grep -q "not run (see $rows/failed)" "$rows/summary" || fail "$row: summary: $summary"
    grep -q "^httplinks-pages: xargs stopped with status 125, [1-9][0-9]* pages not run$" "$rows/summary" ||
      fail "$row: the engine's status is not named: $summary"
    each_page_listed_or_logged
    grep -qxF "site/die.html	notrun	httplinks-pages: not run" "$rows/failed" || fail "$row: log: $(cat "$rows/failed")"
    rm "$rows/site/die.html"
    row_run -r "$rows/failed" -l "$rows/failed" site
    for page in "$rows"/site/*.html; do [ -f "$page.links" ] || fail "$row: the re-run left $page without a list"; done
    ;;
  half_written)
    row_site half.html
    printf 'old list\r\n' >"$rows/site/half.html.links"
    printf 'old list\r\n' >"$rows/site/1.html.links"
    chmod 0644 "$rows/site/1.html.links"
    touch -d '2000-01-01' "$rows/site/half.html.links" "$rows/site/1.html.links"
    row_run -l "$rows/failed" site
    expect 1
    [ "$(cat "$rows/site/half.html.links")" = "old list"$'\r' ] || fail "$row: the failed run changed the old list"
    [ -z "$(find "$rows/site" -name '.httplinks-pages-*')" ] || fail "$row: a temporary list was left"
    [ "$(stat -c %a "$rows/site/1.html.links")" = 600 ] || fail "$row: a replaced list kept its old mode"
    row_run -u -l "$rows/failed" site
    grep -qF "site/half.html	1	" "$rows/failed" || fail "$row: -u took the page whose run failed for up to date"
    ;;
  folder_link)
    row_site
    ln -s site "$rows/link"
    for folder in link link/; do
      row_run "$folder"
      expect 0 "httplinks-pages: 10 pages: 10 lists written, 0 failed"
    done
    ;;
  dash_folder)
    row_site
    mv "$rows/site" "$rows/-site"
    row_run -- -site
    expect 0 "httplinks-pages: 10 pages: 10 lists written, 0 failed"
    ;;
  unreadable_folder)
    # The superuser reads every folder, so it runs as the unprivileged user,
    # with copies of the commands in a folder of the row's own.
    row_site
    write_page "$rows/site/locked/in.html" locked
    mkdir "$rows/bin"
    cp "$program" "$rows/bin/httplinks"
    cp "$pages_command" "$rows/bin/httplinks-pages"
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
      as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      chmod o+x "$work"
      chown -R nobody "$rows" "$tmp"
    fi
    chmod 0 "$rows/site/locked"
    status=0
    (cd "$rows" && PATH="$rows/bin:$PATH" TMPDIR=$tmp "${as_user[@]}" "$rows/bin/httplinks-pages" -q site) \
      2>"$rows/summary" || status=$?
    summary=$(cat "$rows/summary")
    expect 1 "httplinks-pages: 11 pages: 10 lists written, 1 failed (see httplinks-pages.failed)"
    grep -qxF "site/locked	1	httplinks-pages: site/locked: cannot be read" "$rows/httplinks-pages.failed" ||
      fail "$row: log: $(cat "$rows/httplinks-pages.failed")"
    chmod 0755 "$rows/site/locked"
    (cd "$rows" && PATH="$rows/bin:$PATH" TMPDIR=$tmp "${as_user[@]}" "$rows/bin/httplinks-pages" -q \
      -r httplinks-pages.failed site) 2>"$rows/summary" || fail "$row: the re-run of the folder failed: $(cat "$rows/summary")"
    [ -f "$rows/site/locked/in.html.links" ] || fail "$row: the re-run did not search the logged folder"
    chmod o-x "$work"
    ;;
  blank_log_line)
    row_site
    printf 'site/3.html\t1\tx\n\n' >"$rows/log"
    row_run -r "$rows/log" site
    expect 0 "httplinks-pages: 1 pages: 1 lists written, 0 failed"
    ;;
  lists_inside)
    row_site
    write_page "$rows/site/sub.html/inner.html" inner
    # The folder sub.html is named like a page, and so is its copy among the lists.
    row_run -o site/lists site
    row_run -o site/lists site
    expect 1 "httplinks-pages: 12 pages: 11 lists written, 1 failed (see httplinks-pages.failed)"
    ;;
  unwritable_gather | unwritable_log)
    row_site
    write_page "$rows/site/gone.html" gone
    rm "$rows/site/gone.html"
    ln -s nowhere "$rows/site/gone.html"
    if [ "$row" = unwritable_gather ]; then
      row_run -g "$rows/no/all.txt" -l "$rows/failed" site
      line="httplinks-pages: $rows/no/all.txt: the gathered file cannot be written"
    else
      row_run -l "$rows/no/failed" site
      line="httplinks-pages: $rows/no/failed: the failure log cannot be written"
    fi
    expect 2
    grep -qxF "$line" "$rows/summary" || fail "$row: summary: $summary"
    grep -q "^httplinks-pages: 11 pages: 10 lists written, 1 failed" "$rows/summary" || fail "$row: no summary: $summary"
    ;;
  tmpdir_with_space)
    row_site "two words.html"
    ln -s nowhere "$rows/site/gone page.html"
    mkdir "$tmp/t mp"
    row_tmpdir="$tmp/t mp" row_run site
    expect 1 "httplinks-pages: 12 pages: 11 lists written, 1 failed (see httplinks-pages.failed)"
    grep -q "^site/gone page.html	1	httplinks: .*: No such file or directory$" "$rows/httplinks-pages.failed" ||
      fail "$row: log: $(cat "$rows/httplinks-pages.failed")"
    ;;
  path_past_the_limit)
    # A page whose full path is longer than a symbolic link may hold, run
    # from a deep folder where its own path is short enough: the link's
    # error is logged.
    row_site
    d=$(printf 'd%.0s' $(seq 200))
    deep=$rows
    for _ in $(seq 16); do deep=$deep/$d; done
    mkdir -p "$deep"
    (cd "$deep" && write_page "site/$d/$d/$d/$d/$d/$d/page.html" deep)
    status=0
    (cd "$deep" && PATH="$standin:$PATH" TMPDIR=$tmp "$pages_command" -q site) 2>"$rows/summary" || status=$?
    summary=$(cat "$rows/summary")
    expect 1 "httplinks-pages: 1 pages: 0 lists written, 1 failed (see httplinks-pages.failed)"
    grep -q "	1	httplinks-pages: ln: .*File name too long$" "$deep/httplinks-pages.failed" ||
      fail "$row: log: $(cut -c 1-80 "$deep/httplinks-pages.failed")"
    ;;
  folder_at_a_lists_place)
    row_site
    mkdir "$rows/site/3.html.links"
    row_run site
    expect 1 "httplinks-pages: 10 pages: 9 lists written, 1 failed (see httplinks-pages.failed)"
    grep -qxF "site/3.html	1	httplinks-pages: site/3.html.links: cannot write the list there" \
      "$rows/httplinks-pages.failed" || fail "$row: log: $(cat "$rows/httplinks-pages.failed")"
    [ -z "$(ls -A "$rows/site/3.html.links")" ] || fail "$row: the list went into the folder at its place"
    ;;
  tmpdir_full)
    # A file system of 64 KiB, filled, as the work folder's: it needs the superuser.
    row_site
    mkdir "$tmp/full"
    if mount -t tmpfs -o size=64k tmpfs "$tmp/full" 2>/dev/null; then
      head -c 1M /dev/zero >"$tmp/full/filler" 2>/dev/null || true
      row_tmpdir=$tmp/full row_run site
      umount "$tmp/full"
      expect 2
      case $summary in "httplinks-pages: cannot "*) ;; *) fail "$row: summary: $summary" ;; esac
      [ -z "$(find "$rows/site" -name '*.links')" ] || fail "$row: pages ran without a work folder"
    else
      echo "pages_test: $row: no file system could be mounted (it needs the superuser): not tried"
    fi
    ;;
  pages_at_once)
    # By default every processor has a job, and a few pages make batches
    # small enough to give each one a page: two pages run at once.
    if [ "$(getconf _NPROCESSORS_ONLN)" -ge 2 ]; then
      rm -rf "$rows" "$tmp" "$work/at-once"
      mkdir -p "$rows/site" "$tmp"
      for n in 1 2 3 4; do write_page "$rows/site/wide-$n.html" "$n"; done
      row_run site
      expect 0 "httplinks-pages: 4 pages: 4 lists written, 0 failed"
      [ "$(sort -n "$work/at-once" | tail -n 1)" -ge 2 ] || fail "$row: the pages ran one at a time"
    else
      echo "pages_test: $row: one processor: not tried"
    fi
    ;;
  staged)
    # Pages staged as for other machines and run here (-S :) give the lists
    # and records a local run gives; a failed page keeps its old list, and a
    # folder at a list's place is a failure.
    row_site half.html
    write_page "$rows/site/sub/in.html" in
    row_run -o local -g "$rows/local.txt" -l "$rows/failed" site
    mkdir -p "$rows/lists/3.html.links"
    printf 'old list\r\n' >"$rows/lists/half.html.links"
    row_run -S : -o lists -g "$rows/all.txt" -l "$rows/failed" site
    expect 1 "httplinks-pages: 12 pages: 10 lists written, 2 failed (see $rows/failed)"
    grep -qxF "site/3.html	1	httplinks-pages: lists/3.html.links: cannot write the list there" "$rows/failed" ||
      fail "$row: log: $(cat "$rows/failed")"
    grep -q "^site/half.html	1	httplinks: [0-9]*\.html\.links: write error: No space left on device$" "$rows/failed" ||
      fail "$row: log: $(cat "$rows/failed")"
    [ "$(cat "$rows/lists/half.html.links")" = "old list"$'\r' ] || fail "$row: the failed page's old list changed"
    for n in 0 1 2 4 5 6 7 8 9 sub/in; do
      cmp -s "$rows/local/$n.html.links" "$rows/lists/$n.html.links" || fail "$row: the list of $n.html differs"
    done
    [ "$(grep -v '^site/3.html	' "$rows/local.txt" | sort)" = "$(sort "$rows/all.txt")" ] ||
      fail "$row: the gathered records differ from a local run's"
    [ -z "$(find "$rows/lists" -name '.httplinks-pages-*')" ] || fail "$row: a temporary list was left"
    [ -z "$(ls -A "$tmp")" ] || fail "$row: the work folder was left: $(ls -A "$tmp")"
    # An update stages only the pages modified after their lists; a folder
    # at a list's place is no list.
    touch -d '+1 hour' "$rows/site/4.html" "$rows/site/7.html"
    row_run -S : -u -o lists -l "$rows/failed" site
    expect 1 "httplinks-pages: 12 pages: 2 lists written, 1 failed, 9 up to date (see $rows/failed)"
    ;;
  staged_killed)
    # A staged batch killed at a page: that page gave no status, or, with
    # its status gone, no result; either way the log says so.
    for killed in die lost; do
      row_site "$killed.html"
      row_run -S : -l "$rows/failed" site
      expect 1
      line="no result came back from the machine that ran it"
      [ "$killed" = lost ] || line="the machine that ran it gave no status"
      grep -qxF "site/$killed.html	1	httplinks-pages: $line" "$rows/failed" || fail "$row: log: $(cat "$rows/failed")"
      each_page_listed_or_logged
    done
    ;;
  tmpdir_missing)
    row_site
    row_tmpdir=$tmp/missing row_run site
    expect 2 "httplinks-pages: cannot make a work folder in $tmp/missing"
    [ -z "$(find "$rows/site" -name '*.links')" ] || fail "$row: pages ran without a work folder"
    ;;
  esac
done

echo "pages_test: every engine wrote every list; the log, the re-run, the update and the gathered file are right; runs that stop or fail keep every list whole"
