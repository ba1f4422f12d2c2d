#!/usr/bin/env python3
"""The dialogue of the Windows program on a real console: wine gives a
program started on a pseudo-terminal a console of its own. Started from cmd,
the program shares cmd's console, as from a prompt; started alone, it is the
console's only program, as after a double-click, and waits for Enter before
its window would close. What arrives on the terminal carries wine's console
escapes and CR CR LF line ends, so the screen is compared with both taken
out.

  windows_console_test.py WINE_RUN PROGRAM
"""
import os
import pty
import re
import select
import shutil
import sys
import tempfile
import time

WINE_RUN, PROGRAM = sys.argv[1], sys.argv[2]
PAGE = b'<a href="http://example.com/">Home</a>\r\n'
LINKS = b"http://example.com/\tHome\r\n"
PATIENCE = 30  # seconds for what must come, wine's start-up included
PAUSE = 1      # seconds of watching for what must not come


def screen(raw):
    """The text of the terminal's bytes, without escapes and with CR LF line ends."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw)
    return text.replace(b"\r\r\n", b"\r\n").decode("latin-1")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Session:
    """The program on a new pseudo-terminal, in a folder holding the page:
    started from cmd, or alone on its console."""

    def __init__(self, alone=False):
        self.folder = tempfile.mkdtemp(prefix="httplinks-console-")
        with open(os.path.join(self.folder, "in.html"), "wb") as page:
            page.write(PAGE)
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            os.chdir(self.folder)
            command = [PROGRAM] if alone else ["cmd", "/c", windows_path(PROGRAM)]
            os.execv(WINE_RUN, [WINE_RUN] + command)
        self.raw = b""

    def read(self, seconds, until=None):
        """Reads for `seconds`, or until the screen shows `until`."""
        end = time.time() + seconds
        while time.time() < end and (until is None or until not in screen(self.raw)):
            ready, _, _ = select.select([self.terminal], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.terminal, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.raw += chunk
        return screen(self.raw)

    def wait_for_prompt(self):
        """Waits for the first prompt, and a little more: wine's console takes
        keys only once it has set the terminal up, a moment after it shows
        the prompt."""
        shown = self.read(PATIENCE, until="input html file:")
        self.read(PAUSE)
        return shown

    def type(self, keys):
        os.write(self.terminal, keys)

    def running(self):
        return os.waitpid(self.pid, os.WNOHANG)[0] == 0

    def finish(self):
        """The exit status, once the program ends, with the rest of the screen read."""
        end = time.time() + PATIENCE
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.read(0.5)
                return os.waitstatus_to_exitcode(status)
            self.read(0.1)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None

    def links(self):
        name = os.path.join(self.folder, "out.txt")
        return open(name, "rb").read() if os.path.exists(name) else None

    def close(self):
        os.close(self.terminal)
        shutil.rmtree(self.folder, ignore_errors=True)


def expect(condition, what, shown):
    if not condition:
        sys.exit("windows_console_test: %s; the screen showed %r" % (what, shown))


def first_prompt_before_typing():
    session = Session()
    shown = session.wait_for_prompt()
    expect(shown == "input html file:", "the first prompt did not come alone", shown)
    expect(session.read(0) == "input html file:", "more came before an answer", session.read(0))
    session.type(b"in.html out.txt\r")
    expect(session.finish() == 0 and session.links() == LINKS, "the run failed", session.read(0))
    session.close()


def two_names_on_one_line():
    session = Session()
    session.wait_for_prompt()
    session.type(b"in.html out.txt\r")
    status = session.finish()
    shown = session.read(0)
    expect(shown == "input html file:in.html out.txt\r\noutput file:", "unexpected screen", shown)
    expect(status == 0 and session.links() == LINKS, "the run failed", shown)
    session.close()


def blank_lines_keep_it_waiting():
    session = Session()
    session.wait_for_prompt()
    session.type(b"\r  \t \r\r")
    shown = session.read(PAUSE)
    expect("output file:" not in shown, "a blank line answered the first prompt", shown)
    session.type(b"in.html\r")
    shown = session.read(PATIENCE, until="output file:")
    expect("output file:" in shown, "the second prompt did not come", shown)
    session.type(b"out.txt\r")
    expect(session.finish() == 0 and session.links() == LINKS, "the run failed", session.read(0))
    session.close()


def error_line_on_a_line_of_its_own():
    session = Session()
    session.wait_for_prompt()
    session.type(b"nosuch.html out.txt\r")
    status = session.finish()
    shown = session.read(0)
    expect(status == 1, "the run did not fail", shown)
    expect(re.fullmatch(r"input html file:nosuch\.html out\.txt\r\noutput file:\r\n"
                        r"httplinks: nosuch\.html: [^\r\n]+\r\n", shown) is not None,
           "the error line did not start a line of its own", shown)
    session.close()


def alone_it_waits_for_enter():
    """Alone on its console the program says where the list went, or after
    the error line nothing more, and waits for Enter."""
    for answers, status, last in ((b"in.html out.txt\r", 0, r"httplinks: Z:\\tmp\\[^\r\n]*\\out\.txt: links written\r\n"),
                                  (b"nosuch.html out.txt\r", 1, r"httplinks: nosuch\.html: [^\r\n]+\r\n")):
        session = Session(alone=True)
        session.wait_for_prompt()
        session.type(answers)
        shown = session.read(PATIENCE, until="Press Enter to close this window.")
        expect(re.fullmatch(r"input html file:[^\r\n]*\r\noutput file:\r\n" + last +
                            r"Press Enter to close this window\.", shown) is not None,
               "the last lines were not shown", shown)
        session.read(PAUSE)
        expect(session.running(), "the program did not wait for Enter", shown)
        session.type(b"\r")
        expect(session.finish() == status, "the run did not end with status %d after Enter" % status,
               session.read(0))
        session.close()


for case in (first_prompt_before_typing, two_names_on_one_line, blank_lines_keep_it_waiting,
             error_line_on_a_line_of_its_own, alone_it_waits_for_enter):
    case()
    print("windows_console_test: %s passed" % case.__name__)
