#!/usr/bin/env python3
"""httplinks-pages on a pseudo-terminal draws a progress bar on standard
error that ends with every page done, then its summary; with -q, or with
standard error on a file, it draws none. Ctrl-C at the terminal stops the
whole run, with its summary and exit status 130.
Usage: pages_progress_test.py PROGRAM PAGES_COMMAND"""
import os
import pty
import subprocess
import sys
import tempfile
import time

program, pages_command = (os.path.realpath(a) for a in sys.argv[1:3])


def start_on_terminal(arguments, environment):
    """The command started on a new pseudo-terminal: its process and the terminal."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.execve(pages_command, [pages_command] + arguments, environment)
    return pid, terminal


def finish(pid, terminal):
    """The bytes the command writes on its terminal until it ends, and its status."""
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


def run_on_terminal(arguments, environment):
    """The bytes the command writes on a pseudo-terminal, and its status."""
    return finish(*start_on_terminal(arguments, environment))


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

    # Ctrl-C at the terminal, to the whole process group, stops every batch,
    # puts the lists of the pages already run in place, logs the pages not
    # run, prints the summary and leaves no work folder: a stand-in
    # httplinks takes its time on the second page, so that the run is
    # caught at its start, in a batch with one page run.
    for name in os.listdir(site):
        if name.endswith(".links"):
            os.remove(os.path.join(site, name))
    standin = os.path.join(work, "standin")
    os.mkdir(standin)
    first, started = os.path.join(work, "first"), os.path.join(work, "started")
    with open(os.path.join(standin, "httplinks"), "w") as script:
        script.write('#!/bin/sh\nread -r input output\n'
                     'if [ -e "%s" ] && [ ! -e "%s" ]; then : >"%s"; sleep 2; fi\n: >"%s"\n'
                     'printf "%%s %%s\\n" "$input" "$output" | "%s"\n' % (first, started, started, first, program))
    os.chmod(os.path.join(standin, "httplinks"), 0o755)
    temporary = os.path.join(work, "tmp")
    os.mkdir(temporary)
    pid, terminal = start_on_terminal(["-q", "-j", "1", "-b", "2", "site"],
                                      dict(environment, PATH=standin + ":" + environment["PATH"], TMPDIR=temporary))
    for _ in range(200):
        if os.path.exists(started):
            break
        time.sleep(0.05)
    os.write(terminal, b"\x03")
    shown, status = finish(pid, terminal)
    text = shown.decode()
    assert status == 130, (status, text)
    assert "not run (see httplinks-pages.failed)\r\nhttplinks-pages: stopped by SIGINT\r\n" in text, repr(text)
    assert "cannot create" not in text and "nonexistent" not in text, repr(text)
    assert os.listdir(temporary) == [], os.listdir(temporary)
    names = os.listdir(site)
    assert [name for name in names if name.startswith(".httplinks-pages-")] == [], names
    assert [name for name in names if name.endswith(".links")], names
    with open(os.path.join(work, "httplinks-pages.failed")) as log:
        assert "\tnotrun\thttplinks-pages: not run\n" in log.read()
print("pages_progress_test: the bar ends with every page done, and the summary follows; Ctrl-C stops the run")
