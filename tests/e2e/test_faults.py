"""Faults in a long day: a dead render process, a portal that goes away and comes back, a crash,
and a known password that must never show outside the page."""

import os
import re
import resource
import signal
import subprocess
import time
import unittest
from contextlib import contextmanager
from pathlib import Path

from program import (KNOWN_PASSWORD, PORTAL_HOST, USER, GuiSession, Program, command_line,
                     descendants, first_page, page_events, program_on_the_start_page, renderers,
                     wait_for)
from screen import colour_box, dark_pixels

from accessible_tree import ACCESSIBILITY_ENV, BUTTON, alerts  # noqa: E402 (found through program)

TRY_NOW = "Şimdi dene"


def blue_button_centre(xwd):
    """The centre of the error page's Reload button, a solid blue block, in an xwd dump of the
    screen (links in the same blue are thin text, never long solid runs)."""
    box = colour_box(xwd, (26, 115, 232), min_run=40, tolerance=11)
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2) if box else None


NEEDLES = [KNOWN_PASSWORD.encode(), KNOWN_PASSWORD.encode("utf-16-le")]


def holds_password(path):
    """Whether the file holds the known password, read in pieces (a core file is large)."""
    overlap = max(len(n) for n in NEEDLES)
    tail = b""
    with open(path, "rb") as file:
        while piece := file.read(16 << 20):
            data = tail + piece
            if any(n in data for n in NEEDLES):
                return True
            tail = data[-overlap:]
    return False


def program_files(session, program):
    """Every file the program may write: its folder, its home and its configuration and cache
    folders (not the double's own records of what its pages saw)."""
    folders = [program.folder] + [Path(session.env[name]) for name in
                                  ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")]
    return sorted({p for folder in folders for p in folder.rglob("*") if p.is_file()})


def core_limit(pid):
    """(soft, hard) of the process's core file size, as /proc/PID/limits says it."""
    for line in Path(f"/proc/{pid}/limits").read_text().splitlines():
        if line.startswith("Max core file size"):
            return tuple(line.split()[4:6])
    raise AssertionError(f"no core limit for {pid}")


def dumpable(pid):
    """PR_GET_DUMPABLE as the process itself answers it, asked through gdb."""
    answer = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx",
                             "-ex", "print (int) prctl(3, 0, 0, 0, 0)"],
                            capture_output=True, text=True, timeout=60)
    found = re.search(r"^\$1 = (-?\d+)$", answer.stdout, re.MULTILINE)
    if not found:
        raise AssertionError(f"gdb gave no answer: {answer.stdout} {answer.stderr}")
    return int(found.group(1))


@contextmanager
def core_files_on():
    """Core files on, as on a desktop that collects them for support (ulimit -c unlimited): for
    this test's process and whatever it starts, the machine left as it is."""
    before = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (before[1], before[1]))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_CORE, before)


class Faults(unittest.TestCase):
    def test_a_dead_renderer_is_replaced_and_the_portal_shown_again_without_looping(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            since = double.last_seq()
            double.next(f"https://{PORTAL_HOST}/Page/kasa")
            first_page(double, since, "/Page/kasa")

            # Killed once: the same page comes back.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            first_page(double, since, "/Page/kasa")

            # Killed again at once: the start page, with the login filled in again.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            start = first_page(double, since, "/")
            wait_for(lambda: [e for e in page_events(double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled again")

            # A third death in a row: the start page again, after a longer wait, never in a loop.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            killed = time.monotonic()
            first_page(double, since, "/")
            self.assertGreaterEqual(double.requests(since, path="/")[0]["t_mono"] - killed, 3.9)
            self.assertIsNone(program.process.poll())

    def test_the_portal_going_away_shows_the_outage_notice_and_the_next_navigation_works(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            with Program(session, USER, KNOWN_PASSWORD, env=ACCESSIBILITY_ENV) as program:
                program.window()
                double = session.double
                first_page(double, 0, "/")
                # The page will move on by itself a moment after the portal has gone away.
                since = double.last_seq()
                double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")
                wait_for(lambda: double.events(since, kind="script"), 10, message="script ran")
                double.stop()
                # The outage notice over the engine's error page, with its button.
                button = wait_for(lambda: next(
                    (widget for alert in alerts(program.process.pid) or []
                     for widget in alert.children
                     if widget.role == BUTTON and widget.name == TRY_NOW and widget.showing),
                    None), 20, message="the outage notice's button")
                self.assertIsNone(program.process.poll())
                double.start()
                since = double.last_seq()
                button.press()
                first_page(double, since, "/Page/away")
                self.assertIsNone(program.process.poll())

    def test_a_start_page_whose_certificate_is_refused_gets_nothing(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True, portal_route="badcert") as session:
            with Program(session, USER, KNOWN_PASSWORD) as program:
                program.window()
                # The engine's error page: text, and no button to go on to the site anyway.
                def painted():
                    shot = session.screen_dump()
                    return shot if dark_pixels(shot) > 50 else None

                screen = wait_for(painted, 20, message="error page")
                self.assertIsNone(blue_button_centre(screen))
                self.assertIsNone(program.process.poll())
                # No page of the portal was ever served to the program.
                self.assertEqual(session.double.requests(), [])
                self.assertEqual(session.double.events(), [])

    def test_once_the_login_is_filled_no_process_may_dump_core_and_the_main_is_not_dumpable(self):
        with core_files_on(), program_on_the_start_page() as (session, program, start):
            wait_for(lambda: [e for e in page_events(session.double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled")
            tree = [program.process.pid] + descendants(program.process.pid)
            self.assertTrue(renderers(program), "a render process holds the filled page")
            self.assertEqual({pid: core_limit(pid) for pid in tree},
                             {pid: ("0", "0") for pid in tree})
            self.assertEqual(dumpable(program.process.pid), 0)

    def test_a_crash_after_the_fill_writes_no_core_file_and_leaves_the_password_in_no_file(self):
        pattern = Path("/proc/sys/kernel/core_pattern").read_text().strip()
        if pattern.startswith("|"):
            self.skipTest(f"core files go to a collector ({pattern}), out of this test's sight")
        started = time.time()
        with core_files_on(), program_on_the_start_page() as (session, program, start):
            wait_for(lambda: [e for e in page_events(session.double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled")
            os.kill(program.process.pid, signal.SIGABRT)
            self.assertEqual(program.process.wait(120), -signal.SIGABRT)
            # A relative pattern names a file in the crashing process's folder, where nothing
            # else but the program, its login and its output lie.
            if pattern.startswith("/"):
                cores = [p for p in Path(pattern).parent.iterdir()
                         if p.is_file() and p.stat().st_mtime >= started]
            else:
                cores = [p for p in program.folder.iterdir() if p not in
                         (program.binary, program.output, program.credentials_file)]
            self.assertEqual(cores, [], "core files")
            files = program_files(session, program)
            self.assertIn(program.output, files)
            self.assertEqual([p for p in files if holds_password(p)], [])

    def test_the_password_appears_in_no_output_no_file_and_no_command_line(self):
        needles = NEEDLES
        with program_on_the_start_page() as (session, program, start):
            wait_for(lambda: [e for e in page_events(session.double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled")
            for pid in [program.process.pid] + descendants(program.process.pid):
                for needle in needles:
                    self.assertNotIn(needle, command_line(pid))
            program.stop()
            files = [p for folder in (program.folder, Path(session.env["HOME"]))
                     for p in folder.rglob("*") if p.is_file()]
            self.assertIn(program.output, files)
            for path in files:
                data = path.read_bytes()
                for needle in needles:
                    self.assertNotIn(needle, data, f"password in {path}")


if __name__ == "__main__":
    unittest.main()
