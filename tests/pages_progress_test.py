#!/usr/bin/env python3
"""httplinks-pages on a pseudo-terminal draws a progress bar on standard
error that ends with every page done, then its summary; with -q, or with
standard error on a file, it draws none.
Usage: pages_progress_test.py PROGRAM PAGES_COMMAND"""
import os
import pty
import subprocess
import sys
import tempfile

program, pages_command = (os.path.realpath(a) for a in sys.argv[1:3])


def run_on_terminal(arguments, environment):
    """The bytes the command writes on a pseudo-terminal, and its status."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.execve(pages_command, [pages_command] + arguments, environment)
    shown = b""
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)


with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "bin"))
    os.symlink(program, os.path.join(work, "bin", "httplinks"))
    environment = dict(os.environ, PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])
    site = os.path.join(work, "site")
    os.mkdir(site)
    for n in range(60):
        with open(os.path.join(site, "%d.html" % n), "w") as page:
            page.write('<a href="http://example.com/%d">%d</a><p>' % (n, n))
    os.chdir(work)
    shown, status = run_on_terminal(["-b", "5", "site"], environment)
    text = shown.decode()
    assert status == 0, (status, text)
    bar = "[" + "#" * 40 + "] 60/60 pages"
    assert "\r" + bar + "\r\n" in text, repr(text)
    assert text.endswith("httplinks-pages: 60 pages: 60 lists written, 0 failed\r\n"), repr(text)
    quiet, status = run_on_terminal(["-q", "site"], environment)
    assert status == 0 and quiet.decode() == "httplinks-pages: 60 pages: 60 lists written, 0 failed\r\n", repr(quiet)
    to_file = subprocess.run([pages_command, "site"], env=environment, stderr=subprocess.PIPE, check=True)
    assert to_file.stderr == b"httplinks-pages: 60 pages: 60 lists written, 0 failed\n", to_file.stderr
print("pages_progress_test: the bar ends with every page done, and the summary follows")
