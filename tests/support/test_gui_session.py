#!/usr/bin/python3
"""The GUI test session: a display with a window manager, the double behind the portal's name,
and nothing left running afterwards."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gui_session import GuiSession, wait_for  # noqa: E402

HERE = Path(__file__).resolve().parent
CLI = HERE / "gui-session"


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for every purpose here.
    stat = Path(f"/proc/{pid}/stat").read_text()
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


class GuiSessionTest(unittest.TestCase):
    def test_window_of_a_program_is_found_by_its_title(self):
        with GuiSession() as session:
            program = subprocess.Popen(["xmessage", "-title", "Deneme Penceresi", "merhaba"],
                                       env=session.env, stderr=subprocess.DEVNULL)
            try:
                wid = session.find_window("Deneme Penceresi")
                self.assertEqual(session.window_title(wid), "Deneme Penceresi")
                width = session.window_geometry(wid)[2]
                self.assertLess(width, session.screen_size()[0])
            finally:
                program.terminate()
                program.wait(5)

    def test_window_state_lists_the_state_atoms(self):
        with GuiSession() as session:
            program = subprocess.Popen(["xmessage", "-title", "Deneme", "merhaba"], env=session.env,
                                       stderr=subprocess.DEVNULL)
            try:
                wid = session.find_window("Deneme")
                self.assertEqual(session.window_state(wid), set())
                atoms = "_NET_WM_STATE_MAXIMIZED_VERT,_NET_WM_STATE_MAXIMIZED_HORZ"
                subprocess.run(["xprop", "-id", str(wid), "-f", "_NET_WM_STATE", "32a", "-set",
                                "_NET_WM_STATE", atoms], env=session.env, check=True)
                self.assertEqual(session.window_state(wid), set(atoms.split(",")))
            finally:
                program.terminate()
                program.wait(5)

    def test_program_environment_points_the_portal_at_the_double(self):
        with GuiSession(portal_host="portal.kestrava.test") as session:
            env = session.env
            self.assertEqual(env["DISPLAY"], session.display)
            flags = env["QTWEBENGINE_CHROMIUM_FLAGS"]
            self.assertIn(f"MAP portal.kestrava.test:443 127.0.0.1:{session.double.port}", flags)
            self.assertIn(f"MAP badcert.test:443 127.0.0.1:{session.double.bad_port}", flags)
            self.assertIn(f"--ignore-certificate-errors-spki-list={session.double.pin}", flags)
            self.assertTrue(env["HOME"].startswith(str(session.tmp)))
            self.assertEqual("QTWEBENGINE_DISABLE_SANDBOX" in env, os.geteuid() == 0)
            # Without keyring=True no bus is reachable, least of all the caller's own.
            bus = env["DBUS_SESSION_BUS_ADDRESS"]
            self.assertFalse(Path(bus.removeprefix("unix:path=")).exists())

    def test_teardown_ends_everything_even_after_a_failure(self):
        pids = []
        tmp = None
        with self.assertRaises(RuntimeError):
            with GuiSession() as session:
                program = session.popen(["sleep", "60"])
                pids = [program.pid, session._xvfb.pid, session._openbox.pid,
                        session.double.process.pid]
                tmp = session.tmp
                self.assertTrue(all(alive(pid) for pid in pids))
                raise RuntimeError("a failing test")
        self.assertEqual([pid for pid in pids if alive(pid)], [])
        self.assertFalse(tmp.exists())

    def test_screenshot_is_a_png_of_the_whole_screen(self):
        if not shutil.which("xwd"):
            self.skipTest("xwd (x11-apps) is not installed")
        with GuiSession(screen="800x600x24") as session, tempfile.TemporaryDirectory() as tmp:
            path = session.screenshot(Path(tmp) / "screen.png")
            data = path.read_bytes()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", data[16:24]), (800, 600))

    def test_wait_for_returns_the_value_or_times_out(self):
        values = iter([None, [], ["found"]])
        self.assertEqual(wait_for(lambda: next(values), timeout=5, interval=0), ["found"])
        with self.assertRaises(TimeoutError):
            wait_for(lambda: False, timeout=0.1)


class CommandLineTest(unittest.TestCase):
    def run_cli(self, *args):
        return subprocess.run([str(CLI), *args], capture_output=True, text=True, timeout=60)

    def test_exit_code_of_the_command_is_passed_on(self):
        for code in (0, 7):
            with self.subTest(code=code):
                self.assertEqual(self.run_cli("--", "sh", "-c", f"exit {code}").returncode, code)

    def test_command_reaches_the_double_through_the_exported_variables(self):
        check = (
            "import sys; sys.path.insert(0, %r)\n"
            "from gui_session import DoubleClient\n"
            "client = DoubleClient.from_env()\n"
            "client.mode(root_status=404)\n"
            "print(client.state()['mode']['root_status'])\n" % str(HERE)
        )
        result = self.run_cli("--portal-host", "other.kestrava.test", "--",
                              "/usr/bin/python3", "-B", "-c", check)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "404")

    def test_flags_name_the_chosen_portal_host(self):
        result = self.run_cli("--portal-host", "other.kestrava.test", "--", "sh", "-c",
                              'printf %s "$QTWEBENGINE_CHROMIUM_FLAGS"')
        self.assertIn("MAP other.kestrava.test:443 127.0.0.1:", result.stdout)

    def test_missing_command_is_reported(self):
        result = self.run_cli("--", "/nonexistent/program")
        self.assertEqual(result.returncode, 127)
        self.assertIn("/nonexistent/program", result.stderr)

    @unittest.skipUnless(shutil.which("secret-tool"), "secret-tool is not installed")
    def test_keyring_option_gives_the_command_an_unlocked_keyring(self):
        script = ("printf %s gizli | secret-tool store --label=t test gui-session && "
                  "secret-tool lookup test gui-session")
        result = self.run_cli("--keyring", "--", "sh", "-c", script)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "gizli")


if __name__ == "__main__":
    unittest.main()
