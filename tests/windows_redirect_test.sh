#!/usr/bin/env bash
# The Windows program under wine with its standard output redirected by a
# Unix shell into the file that it is asked to write: such a handle tells
# the system's file ID with no volume, and the output must still be refused
# before it is emptied, with only the prompts written there.
set -euo pipefail
wine_run=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '<a href="http://example.org/x">One</a><p><a href="http://example.org/y">Two</a><p>' >in.html
status=0
printf 'in.html out.txt' | "$wine_run" "$program" >out.txt 2>err.txt || status=$?
fail() {
  echo "windows_redirect: $1" >&2
  exit 1
}
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$(cat err.txt)" = "httplinks: out.txt: output file is also the standard output" ] || fail "error line: $(cat err.txt)"
[ "$(cat out.txt)" = "input html file:output file:" ] || fail "out.txt holds: $(cat out.txt)"
# Another file under standard output is no reason to refuse.
status=0
printf 'in.html links.txt' | "$wine_run" "$program" >prompts.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || fail "a second file: status $status: $(cat err.txt)"
[ "$(cat links.txt)" = "$(printf 'http://example.org/x\tOne\r\nhttp://example.org/y\tTwo\r')" ] || fail "links.txt holds: $(cat links.txt)"
echo "windows_redirect: the output under a Unix shell's redirection is refused, another file is written"
