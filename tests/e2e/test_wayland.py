"""A Wayland desktop: under weston, a real compositor (its headless back end), the program runs
natively on Wayland, maximized, fills the login, keeps one window per user and ends on SIGTERM;
the close guard ends a program whose window the compositor closes under a modal dialog. X tools
do not reach a Wayland window, so the program is judged by what the portal double receives."""

import ctypes
import os
import signal
import socket
import subprocess
import unittest
from pathlib import Path

from portal_session import DesktopSession, jquery_calls
from program import (KNOWN_PASSWORD, TITLE, USER, Program, descendants, first_page, page_events,
                     renderers, wait_for)

PROBE = os.environ.get("KESTRAVA_PROGRAM_CLOSE_PROBE")
# The output weston's headless back end gives its one screen.
SCREEN = (1280, 1024)


def die_with_parent():
    # A test killed by its runner's timeout must not leave the compositor behind.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def running(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


class Weston:
    """weston --backend=headless-backend.so on a socket of its own in runtime_dir."""

    def __init__(self, runtime_dir, log):
        self.socket_name = f"kestrava-wayland-{os.getpid()}"
        self.path = Path(runtime_dir) / self.socket_name
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(runtime_dir)
        with open(log, "ab") as output:
            self.process = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={self.socket_name}",
                 f"--width={SCREEN[0]}", f"--height={SCREEN[1]}", "--idle-time=0"],
                env=env, stdout=output, stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=die_with_parent)
        wait_for(self.answers, 15, message="weston's socket")

    def answers(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"weston ended with {self.process.returncode}")
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(str(self.path))
                return True
            except OSError:
                return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)


class WaylandDesktop(DesktopSession):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.weston = Weston(cls.session.env["XDG_RUNTIME_DIR"], cls.session.tmp / "weston.log")
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()
        super().tearDownClass()

    def wayland_env(self, with_x11=False):
        """A Wayland session's environment: WAYLAND_DISPLAY, and DISPLAY only where the session
        has XWayland too (here the session's Xvfb stands for it). No platform chosen by hand."""
        env = dict(self.session.env, WAYLAND_DISPLAY=self.weston.socket_name)
        env.pop("QT_QPA_PLATFORM")
        if not with_x11:
            env.pop("DISPLAY")
        return env

    def program(self, with_x11=False):
        """The program with a saved login, in a Wayland session; not started yet."""
        program = Program(self.session, USER, KNOWN_PASSWORD)
        program.env = self.wayland_env(with_x11)
        return program

    def start(self):
        program = self.program()
        self.addCleanup(program.stop)
        return program.start()

    def filled(self, load):
        """The start page's events once the program has filled its password in."""
        events = page_events(self.double, load["page_id"])
        return events if any(e["password"] == KNOWN_PASSWORD for e in events) else None

    def test_runs_on_wayland_maximized_and_fills_the_login(self):
        sessions = [("a Wayland-only session", False), ("with XWayland beside it", True)]
        for name, with_x11 in sessions:
            since = self.double.last_seq()
            with self.subTest(name), self.program(with_x11):
                load = first_page(self.double, since, "/", timeout=30)
                events = wait_for(lambda: self.filled(load), 15, message="the login filled")
                self.assertEqual(
                    [c for c in jquery_calls(events) if c[0] == "attr"],
                    [("attr", "UserName", USER), ("attr", "Password", KNOWN_PASSWORD)])
                # Natively on Wayland: nothing of the program's on the X display.
                self.assertEqual(self.session.find_windows(TITLE), [])
                seq = self.double.last_seq()
                self.double.script(
                    "KestravaDouble.record('size', {w: innerWidth, h: innerHeight})")
                size = wait_for(lambda: self.double.events(seq, kind="size"), 15)[0]["detail"]
                # Maximized: the screen less the shell's panel, the menu bar and the frame.
                self.assertGreater(size["w"], SCREEN[0] * 0.9)
                self.assertGreater(size["h"], SCREEN[1] * 0.8)

    def test_a_second_start_ends_with_0_and_opens_no_second_window(self):
        first = self.start()
        first_page(self.double, 0, "/", timeout=30)
        # The engine asks for the page's icon after the load; taken before the position below,
        # that late request is not the second start's.
        wait_for(lambda: self.double.requests(0, path="/favicon.ico"), 20,
                 message="the start page's icon requested")
        since = self.double.last_seq()
        second = self.start()
        self.assertEqual(second.process.wait(20), 0)
        self.assertIsNone(first.process.poll())
        # No second portal session: nothing asked the portal for its start page again.
        self.assertEqual(self.double.requests(since), [])

    def test_ends_with_its_engine_on_sigterm(self):
        program = self.start()
        first_page(self.double, 0, "/", timeout=30)
        wait_for(lambda: renderers(program), 10, message="a render process")
        tree = descendants(program.process.pid)
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(15), -signal.SIGTERM)
        # The engine's processes go with it.
        wait_for(lambda: not [p for p in tree if running(p)], 15, message="the engine's end")


    @unittest.skipUnless(PROBE, "KESTRAVA_PROGRAM_CLOSE_PROBE names the close guard's probe")
    def test_the_compositors_close_under_a_modal_dialog_ends_the_program(self):
        # The guard's probe: its own window closed as Qt's Wayland platform closes it on the
        # compositor's xdg_toplevel.close; 0 when that ended every event loop, 3 when not.
        cases = [("no dialog: the window just closes", "no-dialog", 3),
                 ("a modal dialog open", "dialog", 0),
                 ("the open box is the window's own close question", "close-question", 3)]
        for name, case, expected in cases:
            with self.subTest(name):
                result = subprocess.run([PROBE, case], env=self.wayland_env(),
                                        capture_output=True, text=True, timeout=30)
                self.assertIn("platform wayland", result.stdout, result.stderr)
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
