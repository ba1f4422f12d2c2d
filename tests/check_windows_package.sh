#!/usr/bin/env bash
# Checks the Windows ZIP and installer of version VERSION that cpack made,
# with the installer's script SCRIPT: their contents; then installs the
# installer silently under wine into a fresh prefix, runs the installed
# program on a small page through a pipe, uninstalls it and checks that
# nothing it installed is left; then checks what installs and uninstalls do
# to the user's and the system's PATH, and what the PATH helper HELPER that
# the installer holds does on its own; then runs the installer's scenarios
# (windows_installer_test.py), starting shortcuts' command lines with STARTER.
# Usage: check_windows_package.sh VERSION ZIP INSTALLER SCRIPT HELPER STARTER
set -euo pipefail
cd "$(dirname "$0")"

fail() {
  echo "check_windows_package: $*" >&2
  exit 1
}

[ $# -eq 6 ] || fail "usage: check_windows_package.sh VERSION ZIP INSTALLER SCRIPT HELPER STARTER"
version=$1 zip=$2 installer=$3 script=$4 helper=$5 starter=$6
[ -f "$zip" ] && [ -f "$installer" ] || fail "the packages were not made"
grep -qx "BrandingText 'httplinks $version'" "$script" ||
  fail "the installer's pages do not name the program and its version"

python3 - "$zip" "$installer" "$version" <<'PYTHON' || fail "unexpected package contents"
import struct, sys, zipfile
zip_name, installer, version = sys.argv[1:]
top = "httplinks-%s-win64/" % version
names = sorted(zipfile.ZipFile(zip_name).namelist())
assert names == [top + n for n in ("LICENSE.txt", "README.txt", "bin/", "bin/httplinks.exe")], names
archive = zipfile.ZipFile(zip_name)
for text in ("README.txt", "LICENSE.txt"):
    data = archive.read(top + text)
    assert b"\r\n" in data and data.count(b"\n") == data.count(b"\r\n"), text
assert ("httplinks %s for Windows" % version).encode() in archive.read(top + "README.txt"), \
    "README.txt is not the text for Windows users"
program = archive.read(top + "bin/httplinks.exe")
coff = struct.unpack_from("<I", program, 0x3C)[0] + 4
assert struct.unpack_from("<II", program, coff + 8) == (0, 0), "the program is not stripped of its symbols"
assert "ProductVersion".encode("utf-16-le") in program and version.encode("utf-16-le") in program, \
    "the program has no version resource"
assert b"longPathAware" in program and b"asInvoker" in program, "the program has no manifest"
assert struct.pack("<IiiHH", 40, 32, 64, 1, 32) in program, "the program has no icon"
data = open(installer, "rb").read()
header = struct.unpack_from("<I", data, 0x3C)[0]
assert data[header:header + 4] == b"PE\0\0" and struct.unpack_from("<H", data, header + 4)[0] == 0x8664, \
    "the installer is not a 64-bit program"
PYTHON

root=$(mktemp -d)
export WINEPREFIX="$root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
trap '"$server" -k >/dev/null 2>&1 || true; rm -rf "$root"' EXIT
wineboot -i >/dev/null 2>&1
"$server" -w
"$wine" "$installer" /S '/D=C:\httplinks'
"$server" -w
installed="$WINEPREFIX/drive_c/httplinks"
for file in bin/httplinks.exe README.txt LICENSE.txt Uninstall.exe prompt.cmd; do
  [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/httplinks"
for link in "httplinks prompt" "httplinks README" Uninstall; do
  [ -f "$menu/$link.lnk" ] || fail "the Start Menu has no $link"
done
python3 - "$menu/httplinks prompt.lnk" <<'PYTHON' || fail "the prompt's shortcut does not start in Documents with bin on PATH"
import sys
link = open(sys.argv[1], "rb").read()
for text in ("%USERPROFILE%\\Documents", '/k ""C:\\httplinks\\prompt.cmd""'):
    assert text.encode("utf-16-le") in link, text
PYTHON
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\httplinks' /v DisplayIcon |
  grep -qF 'C:\httplinks\bin\httplinks.exe' || fail "Apps and Features does not show the program's icon"
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\httplinks.exe'
"$wine" reg query "$app_paths" /ve 2>/dev/null | grep -qF 'C:\httplinks\bin\httplinks.exe' ||
  fail "the program is not under App Paths"

mkdir "$root/work"
printf '<p><a href="http://example.com/">Home</a>\r\n<a href="http://example.org/x">Two\r\nlines</a><p>' \
  >"$root/work/page.html"
(cd "$root/work" && printf 'page.html links.txt\n' | "$wine" "$installed/bin/httplinks.exe" >prompts 2>errors) ||
  fail "the installed program failed: $(cat "$root/work/errors")"
[ "$(cat "$root/work/prompts")" = "input html file:output file:" ] || fail "unexpected prompts"
[ ! -s "$root/work/errors" ] || fail "unexpected errors: $(cat "$root/work/errors")"
printf 'http://example.com/\tHome\r\nhttp://example.org/x\tTwo lines\r\n' >"$root/expected"
cmp "$root/expected" "$root/work/links.txt" || fail "unexpected link list"

# A second install into another folder removes the first one.
"$wine" "$installer" /S '/D=C:\httplinks-again'
"$server" -w
[ ! -e "$installed" ] || fail "a second install left the first one's folder"
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\httplinks' /v UninstallString |
  grep -qF 'C:\httplinks-again\Uninstall.exe' || fail "a second install left the first one's entry"
installed="$WINEPREFIX/drive_c/httplinks-again"

"$wine" 'C:\httplinks-again\Uninstall.exe' /S
# The uninstaller runs on from a copy of itself after it returns.
"$server" -w
[ -z "$(find "$installed" -type f 2>/dev/null)" ] || fail "the uninstaller left $(find "$installed" -type f)"
[ ! -e "$menu" ] || fail "the uninstaller left the Start Menu folder"
for key in "$app_paths" 'HKLM\Software\The httplinks developers' \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\httplinks'; do
  ! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstaller left the key $key"
done
"$server" -k >/dev/null 2>&1 || true
python3 windows_path_test.py "$installer" "$helper" || fail "the installer's PATH handling"
python3 windows_installer_test.py "$installer" "$starter" || fail "the installer's scenarios"
echo "Windows packages $zip and $installer: contents, silent install, installed run, second install, uninstall, PATH and scenarios checked"
