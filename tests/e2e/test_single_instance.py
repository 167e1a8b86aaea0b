"""One window per user: a second start brings the running window forward and ends with 0; a lock
left by a killed start is taken over. Without a session bus (GuiSession's default)."""

import os
import signal
import stat
import unittest
from pathlib import Path

from program import PASSWORD, PORTAL_HOST, TITLE, USER, GuiSession, Program, first_page, wait_for


class OneWindowPerUser(unittest.TestCase):
    def setUp(self):
        self.session = GuiSession(portal_host=PORTAL_HOST).__enter__()
        self.addCleanup(self.session.close)
        self.double = self.session.double
        self.run_folder = Path(self.session.env["XDG_RUNTIME_DIR"]) / "kestrava-tahsilat"

    def start(self, env=None):
        program = Program(self.session, USER, PASSWORD, env=env).start()
        self.addCleanup(program.stop)
        return program

    def start_pages(self, since=0):
        return self.double.events(since, kind="load", path="/", host=PORTAL_HOST, top=True)

    def active_window(self):
        output = self.session.x_command(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout
        return int(output.split("#")[1].split(",")[0].strip(), 16)

    def test_a_second_start_brings_the_window_forward_and_ends_with_0(self):
        first = self.start()
        wid = first.window()
        first_page(self.double, 0, "/")
        # The engine asks for the page's icon after the load; taken before the position below,
        # that late request is not the second start's.
        wait_for(lambda: self.double.requests(0, path="/favicon.ico"), 20,
                 message="the start page's icon requested")
        self.session.xdotool("windowminimize", "--sync", wid)
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in self.session.window_state(wid), 10,
                 message="window minimized")
        since = self.double.last_seq()

        second = self.start()
        self.assertEqual(second.process.wait(20), 0)

        wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in self.session.window_state(wid), 10,
                 message="window shown again")
        wait_for(lambda: self.active_window() == wid, 10, message="window active")
        self.assertEqual(self.session.find_windows(TITLE), [wid])
        self.assertIsNone(first.process.poll())
        # No second portal session: nothing asked the portal for its start page again.
        self.assertEqual(self.double.requests(since), [])

    def test_lock_and_socket_are_the_users_alone(self):
        self.start().window()
        folder = os.lstat(self.run_folder)
        self.assertTrue(stat.S_ISDIR(folder.st_mode))
        self.assertEqual((folder.st_uid, stat.S_IMODE(folder.st_mode)), (os.geteuid(), 0o700))
        lock = os.lstat(self.run_folder / "lock")
        self.assertEqual(stat.S_IMODE(lock.st_mode) & 0o077, 0)
        # The socket is opened once the event loop runs, just after the window is built.
        wait_for(lambda: (self.run_folder / "socket").exists(), 10, message="the socket")
        socket = os.lstat(self.run_folder / "socket")
        self.assertTrue(stat.S_ISSOCK(socket.st_mode))
        self.assertEqual(stat.S_IMODE(socket.st_mode) & 0o077, 0)

    def test_a_lock_left_by_a_killed_start_is_taken_over(self):
        killed = self.start()
        killed.window()
        first_page(self.double, 0, "/")
        os.kill(killed.process.pid, signal.SIGKILL)
        killed.process.wait(10)
        # Its helpers go with it; the lock file and the socket stay behind.
        wait_for(lambda: not self.session.find_windows(TITLE), 15, message="window gone")
        self.assertTrue((self.run_folder / "lock").exists())
        since = self.double.last_seq()

        again = self.start()
        again.window(30)
        first_page(self.double, since, "/")
        self.assertIsNone(again.process.poll())

        # And it is the running one now: a further start comes to it.
        third = self.start()
        self.assertEqual(third.process.wait(20), 0)
        self.assertIsNone(again.process.poll())

    def test_without_a_runtime_folder_the_lock_lives_in_the_home_folder(self):
        env = {"XDG_RUNTIME_DIR": ""}
        first = self.start(env)
        first.window()
        home_folder = Path(self.session.env["HOME"]) / ".kestrava-tahsilat"
        self.assertEqual(stat.S_IMODE(os.lstat(home_folder).st_mode), 0o700)
        self.assertTrue((home_folder / "lock").exists())
        second = self.start(env)
        self.assertEqual(second.process.wait(20), 0)
        self.assertIsNone(first.process.poll())

    def test_a_folder_that_is_a_link_is_refused(self):
        elsewhere = Path(self.session.tmp) / "elsewhere"
        elsewhere.mkdir(mode=0o700)
        self.run_folder.symlink_to(elsewhere)
        program = self.start()
        box = self.session.find_window("Application Error", 20)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("key", "Return")
        self.assertEqual(program.process.wait(10), 1)
        self.assertEqual(list(elsewhere.iterdir()), [])
        self.assertEqual(self.start_pages(), [])


if __name__ == "__main__":
    unittest.main()
