#!/usr/bin/env python3
"""The Windows installer's PATH handling under wine, for the user's and the
system's PATH: each value survives an install with /PATH=user or
/PATH=system and the uninstall after it byte for byte, with its registry
type; the install adds the folder once, after a ';' unless the value ends in
one, or alone where there was no value; a folder already there, also written
with a final '\\' or with a %VARIABLE%, is left, and so is a value that would grow
past 32,767 characters, with exit status 3, while one that reaches exactly
32,767 is taken; an empty value stays empty; a value that the install
created is deleted again. The installer's PATH helper, run on its own,
takes out the last of two entries that name its folder.

Usage: windows_path_test.py INSTALLER HELPER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

WINE = "/usr/lib/wine/wine64"
SERVER = "/usr/lib/wine/wineserver"
FOLDER = "C:\\httplinks\\bin"
KEYS = {"user": "HKEY_CURRENT_USER\\Environment",
        "system": "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"}


def path_of(length):
    """A PATH of exactly `length` characters: folders of ten characters, and a
    last one as long as what is left."""
    folders = []
    while len(";".join(folders)) + 15 < length:
        folders.append("C:\\f%06d" % len(folders))
    head = ";".join(folders)
    return head + ";C:\\" + "z" * (length - len(head) - 4)


def run(*command, check=True):
    """Runs a program under wine; its output is not kept, since the programs
    that wine leaves running would hold a pipe open."""
    result = subprocess.run([WINE, *command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if check and result.returncode != 0:
        sys.exit("windows_path: %s failed with status %d" % (command[0], result.returncode))
    return result.returncode


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def set_value(folder, scope, value):
    """Sets PATH to (type, text), or deletes it for None, through a .reg file."""
    if value is None:
        run("reg", "delete", KEYS[scope].replace("HKEY_CURRENT_USER", "HKCU").replace("HKEY_LOCAL_MACHINE", "HKLM"),
            "/v", "PATH", "/f", check=False)
        return
    kind, text = value
    data = reg_string(text) if kind == "REG_SZ" else \
        "hex(2):" + ",".join("%02x" % b for b in (text + "\0").encode("utf-16-le"))
    name = os.path.join(folder, "set.reg")
    with open(name, "w", encoding="utf-16") as reg:
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n\"PATH\"=%s\r\n" % (KEYS[scope], data))
    run("reg", "import", "Z:" + name.replace("/", "\\"))


def get_value(folder, scope):
    """PATH as (type, text), or None when there is no value."""
    name = os.path.join(folder, "get.reg")
    if os.path.exists(name):
        os.remove(name)
    run("reg", "export", KEYS[scope], "Z:" + name.replace("/", "\\"), "/y")
    with open(name, encoding="utf-16") as reg:
        text = reg.read().replace("\\\n  ", "")
    match = re.search(r'^"PATH"=(.*)$', text, re.MULTILINE | re.IGNORECASE)
    if match is None:
        return None
    data = match.group(1).strip()
    if data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[len("hex(2):"):].split(",") if b)
        return "REG_EXPAND_SZ", raw.decode("utf-16-le").rstrip("\0")
    assert data.startswith('"') and data.endswith('"'), data
    return "REG_SZ", re.sub(r'\\(.)', r'\1', data[1:-1])


def names_folder(entry):
    """Whether a PATH entry names the folder, as the system reads it."""
    return entry.replace("%SystemDrive%", "C:").rstrip("\\").lower() == FOLDER.lower()


def helper_failures(root, helper):
    """What the PATH helper, run on its own on the user's PATH, did wrong."""
    failures = []
    earlier = get_value(root, "user")
    cases = [
        ("the last of two equal entries", "C:\\A;%s;C:\\B;%s" % (FOLDER, FOLDER), "C:\\A;%s;C:\\B" % FOLDER),
        ("the only entry", FOLDER, ""),
    ]
    for name, before, after in cases:
        set_value(root, "user", ("REG_EXPAND_SZ", before))
        status = run(helper, "remove", "user", FOLDER, check=False)
        if status != 0:
            failures.append("helper, %s: the removal ended with status %d, not 0" % (name, status))
        if get_value(root, "user") != ("REG_EXPAND_SZ", after):
            failures.append("helper, %s: after the removal PATH is %r" % (name, get_value(root, "user")))
    set_value(root, "user", earlier)
    return failures


def main():
    installer = os.path.abspath(sys.argv[1])
    helper = os.path.abspath(sys.argv[2])
    root = tempfile.mkdtemp()
    os.environ.update(WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    try:
        subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([SERVER, "-w"])
        # One server for every program of the test, so that none waits for it.
        subprocess.run([SERVER, "-p"])
        cases = [
            ("no value", None),
            ("trailing ;", ("REG_EXPAND_SZ", "C:\\a;C:\\b;")),
            ("folder there already", ("REG_EXPAND_SZ", "C:\\a;" + FOLDER.upper() + ";C:\\b")),
            ("folder there with a final \\", ("REG_EXPAND_SZ", "C:\\a;" + FOLDER + "\\;C:\\b")),
            ("folder there by a variable", ("REG_EXPAND_SZ", "C:\\a;%SystemDrive%" + FOLDER[2:])),
            ("1,001 characters", ("REG_EXPAND_SZ", path_of(1001))),
            ("1,209 characters, REG_SZ", ("REG_SZ", path_of(1209))),
            ("8,000 characters", ("REG_EXPAND_SZ", path_of(8000))),
            ("32,767 characters with the folder", ("REG_EXPAND_SZ", path_of(32767 - 1 - len(FOLDER)))),
            ("too long to grow", ("REG_EXPAND_SZ", path_of(32767 - len(FOLDER)))),
            ("empty", ("REG_EXPAND_SZ", "")),
        ]
        for name, value in cases:
            assert value is None or not name[0].isdigit() or "with the folder" in name or \
                len(value[1]) == int(name.split()[0].replace(",", "")), name
        assert len(cases[-3][1][1]) + 1 + len(FOLDER) == 32767
        failures = []
        for scope in ("user", "system"):
            earlier = get_value(root, scope)
            for name, value in cases:
                label = "%s PATH, %s" % (scope, name)
                set_value(root, scope, value)
                status = run(installer, "/S", "/PATH=" + scope, "/D=C:\\httplinks", check=False)
                installed = get_value(root, scope)
                text = value[1] if value else ""
                if value is None:
                    expected, expected_status = ("REG_EXPAND_SZ", FOLDER), 0
                elif any(names_folder(entry) for entry in text.split(";")):
                    expected, expected_status = value, 0
                elif len(text) + 1 + len(FOLDER) > 32767:
                    expected, expected_status = value, 3
                else:
                    separator = ";" if text and not text.endswith(";") else ""
                    expected, expected_status = (value[0], text + separator + FOLDER), 0
                if status != expected_status:
                    failures.append("%s: the install ended with status %d, not %d" % (label, status, expected_status))
                if installed != expected:
                    failures.append("%s: after the install PATH is %r" % (label, installed and installed[1][-60:]))
                # Run in place, so that the uninstall is over when it returns.
                run("C:\\httplinks\\Uninstall.exe", "/S", "_?=C:\\httplinks", check=False)
                if get_value(root, scope) != value:
                    failures.append("%s: after the uninstall PATH is not what it was" % label)
            set_value(root, scope, earlier)
        failures += helper_failures(root, helper)
        for failure in failures:
            print("windows_path: " + failure, file=sys.stderr)
        if failures:
            sys.exit(1)
        print("windows_path: %d PATH values kept through install and uninstall, for the user and the system"
              % len(cases))
    finally:
        subprocess.run([SERVER, "-k"], stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
