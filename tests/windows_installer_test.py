#!/usr/bin/env python3
"""The Windows installer's scenarios under wine, one row each, in one prefix:
a silent reinstall over an install whose folder was deleted by hand ends
within 60 s and leaves one PATH entry; /NOSHORTCUTS makes no shortcuts and
adds to no PATH that was not chosen; a Start Menu folder that was there
before the install stays after the uninstall, while the folders the install
made go; the prompt's shortcut finds the program in a folder whose name
holds "&" or "("; and an uninstall while the program runs, or an install
over it, fails with a non-zero status and keeps everything.

Usage: windows_installer_test.py INSTALLER STARTER
STARTER starts the command line held in a file, as Windows starts a shortcut.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import windows_path_test as paths

MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs"
VENDOR_KEY = "HKLM\\Software\\The httplinks developers\\httplinks"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\httplinks"
PAGE = '<p><a href="http://example.com/">Home</a></p>'
LINKS = "http://example.com/\tHome\r\n"


class Prefix:
    """The wine prefix of the scenarios and the programs they run."""

    def __init__(self, root, installer, starter):
        self.root, self.installer, self.starter = root, installer, starter
        self.drive = os.path.join(root, "prefix", "drive_c")

    def unix(self, folder):
        """The Unix path of a folder on drive C:."""
        return os.path.join(self.drive, folder[3:].replace("\\", "/"))

    def timed(self, command, seconds=60):
        """Runs a program under wine, giving its status, or None when it did not
        end within `seconds` (a dialog waiting for a click): the server is
        then killed, with every program it runs."""
        try:
            return subprocess.run([paths.WINE, *command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=seconds).returncode
        except subprocess.TimeoutExpired:
            subprocess.run([paths.SERVER, "-k"], stderr=subprocess.DEVNULL)
            return None

    def install(self, *switches, folder="C:\\httplinks"):
        # /D= comes last and unquoted: its words go apart, so that wine adds no quotes.
        return self.timed([self.installer, "/S", *switches, *("/D=" + folder).split(" ")])

    def uninstall(self, folder="C:\\httplinks"):
        # Run in place, so that its status is its own and it is over when it returns.
        return self.timed([folder + "\\Uninstall.exe", "/S", *("_?=" + folder).split(" ")])

    def has_key(self, key):
        return paths.run("reg", "query", key, check=False) == 0


def silent_reinstall_after_the_folder_was_deleted(prefix):
    failures = []
    paths.set_value(prefix.root, "user", ("REG_EXPAND_SZ", "C:\\a"))
    prefix.install("/PATH=user")
    shutil.rmtree(prefix.unix("C:\\httplinks"))
    status = prefix.install("/PATH=user")
    if status != 0:
        failures.append("the reinstall ended with status %s, not 0 within 60 s" % status)
    if not os.path.isfile(prefix.unix("C:\\httplinks\\bin\\httplinks.exe")):
        failures.append("the reinstall did not install the program")
    if paths.get_value(prefix.root, "user") != ("REG_EXPAND_SZ", "C:\\a;" + paths.FOLDER):
        failures.append("after the reinstall the user's PATH is %r" % (paths.get_value(prefix.root, "user"),))
    prefix.uninstall()
    if paths.get_value(prefix.root, "user") != ("REG_EXPAND_SZ", "C:\\a"):
        failures.append("after the uninstall the user's PATH is %r" % (paths.get_value(prefix.root, "user"),))
    return failures


def no_shortcuts(prefix):
    failures = []
    earlier = {scope: paths.get_value(prefix.root, scope) for scope in ("user", "system")}
    for choice in ("none", "system"):
        prefix.install("/NOSHORTCUTS", "/PATH=" + choice)
        if os.path.exists(os.path.join(prefix.drive, MENU, "httplinks")):
            failures.append("/PATH=%s: /NOSHORTCUTS made the Start Menu folder" % choice)
        for scope in ("user", "system"):
            added = scope == choice
            value = paths.get_value(prefix.root, scope)
            if (value is not None and paths.FOLDER in value[1]) != added:
                failures.append("/PATH=%s: the %s PATH is %r" % (choice, scope, value and value[1][-40:]))
        prefix.uninstall()
        for scope in ("user", "system"):
            if paths.get_value(prefix.root, scope) != earlier[scope]:
                failures.append("/PATH=%s: the uninstall did not give back the %s PATH" % (choice, scope))
    return failures


def start_menu_folders_that_were_there_stay(prefix):
    failures = []
    for chosen, there_before, made in (("StartUp", "StartUp", None), ("Tools\\httplinks", "Tools", "Tools/httplinks")):
        os.makedirs(os.path.join(prefix.drive, MENU, there_before), exist_ok=True)
        paths.run("reg", "add", VENDOR_KEY, "/v", "Start Menu Folder", "/d", chosen, "/f")
        prefix.install()
        folder = os.path.join(prefix.drive, MENU, chosen.replace("\\", "/"))
        if not os.path.isfile(os.path.join(folder, "httplinks prompt.lnk")):
            failures.append("%s: the install made no shortcuts there" % chosen)
        prefix.uninstall()
        if not os.path.isdir(os.path.join(prefix.drive, MENU, there_before)):
            failures.append("%s: the uninstall deleted the folder %s, which the install did not make"
                            % (chosen, there_before))
        if made and os.path.exists(os.path.join(prefix.drive, MENU, made)):
            failures.append("%s: the uninstall left the folder it made" % chosen)
        if os.path.exists(os.path.join(folder, "httplinks prompt.lnk")):
            failures.append("%s: the uninstall left the shortcuts" % chosen)
    return failures


def shortcut_arguments(link):
    """The arguments of a shortcut, read from its file: the first string
    after the command's switch."""
    data = open(link, "rb").read()
    start = data.find("/k ".encode("utf-16-le"))
    end = start
    while end < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


def prompt_finds_the_program(prefix):
    failures = []
    for folder in ("C:\\Tom & Jerry", "C:\\httplinks (x)"):
        prefix.install("/PATH=none", folder=folder)
        arguments = shortcut_arguments(os.path.join(prefix.drive, MENU, "httplinks", "httplinks prompt.lnk"))
        work = os.path.join(prefix.root, "work")
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "page.html"), "w") as page:
            page.write(PAGE)
        with open(os.path.join(work, "answers.txt"), "w") as answers:
            answers.write("page.html links.txt\r\n")
        # What the user types at the prompt that the shortcut opens, run
        # after the shortcut's own command, which cmd keeps in quotes.
        if not (arguments.startswith('/k "') and arguments.endswith('"')):
            failures.append("%s: the prompt's shortcut runs %r, not one quoted command" % (folder, arguments))
            prefix.uninstall(folder)
            continue
        line = "C:\\windows\\system32\\cmd.exe /c " + arguments[3:-1] + ' && httplinks.exe < answers.txt"'
        with open(os.path.join(work, "line.txt"), "w", encoding="utf-8") as file:
            file.write(line)
        if os.path.exists(os.path.join(work, "links.txt")):
            os.remove(os.path.join(work, "links.txt"))
        subprocess.run([paths.WINE, prefix.starter, "line.txt"], cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        links = os.path.join(work, "links.txt")
        if not os.path.exists(links) or open(links, newline="").read() != LINKS:
            failures.append("%s: the prompt's shortcut (%s) did not find httplinks" % (folder, arguments))
        prefix.uninstall(folder)
    return failures


def uninstall_while_the_program_runs(prefix):
    failures = []
    prefix.install()
    program = subprocess.Popen([paths.WINE, "C:\\httplinks\\bin\\httplinks.exe"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    status = prefix.uninstall()
    if status in (0, None):
        failures.append("the uninstall while the program ran ended with status %s" % status)
    for left in ("bin\\httplinks.exe", "Uninstall.exe"):
        if not os.path.isfile(prefix.unix("C:\\httplinks\\" + left)):
            failures.append("the uninstall while the program ran removed %s" % left)
    if not prefix.has_key(UNINSTALL_KEY):
        failures.append("the uninstall while the program ran removed its entry")
    # An install over it runs that uninstaller first, which fails: the install stops.
    status = prefix.install()
    if status in (0, None) or not os.path.isfile(prefix.unix("C:\\httplinks\\Uninstall.exe")):
        failures.append("an install while the program ran ended with status %s" % status)
    program.stdin.close()
    program.wait(timeout=60)
    if prefix.uninstall() != 0 or os.path.exists(prefix.unix("C:\\httplinks\\bin")):
        failures.append("the uninstall after the program ended did not remove it")
    return failures


SCENARIOS = [silent_reinstall_after_the_folder_was_deleted, no_shortcuts, start_menu_folders_that_were_there_stay,
             prompt_finds_the_program, uninstall_while_the_program_runs]


def main():
    root = tempfile.mkdtemp()
    prefix = Prefix(root, os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    os.environ.update(WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    try:
        subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([paths.SERVER, "-w"])
        failures = []
        for scenario in SCENARIOS:
            failures += ["%s: %s" % (scenario.__name__, failure) for failure in scenario(prefix)]
        for failure in failures:
            print("windows_installer: " + failure, file=sys.stderr)
        if failures:
            sys.exit(1)
        print("windows_installer: %d scenarios of the installer held" % len(SCENARIOS))
    finally:
        subprocess.run([paths.SERVER, "-k"], stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
