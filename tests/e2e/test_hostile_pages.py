"""Pages that try to trap the cashier or exhaust the machine: print and dialog loops, window
loops; and closing the main window ends the program under any dialog."""

import time
import unittest

from portal_session import DesktopSession, PortalSession
from program import (PASSWORD, PORTAL_HOST, TITLE, USER, Program, first_page,
                     popup_title, wait_for)

PORTAL = f"https://{PORTAL_HOST}"
JS_DIALOG = "diyor ki"


class Loops(PortalSession):
    def setUp(self):
        self.settled_page(self.go(f"{PORTAL}/Page/loop-{self._testMethodName}"),
                          f"/Page/loop-{self._testMethodName}")

    def tearDown(self):
        # What a test left open goes with a new page.
        for title in ("Yazdır", JS_DIALOG):
            for wid in self.session.find_windows(title):
                self.session.xdotool("windowactivate", "--sync", wid)
                self.session.xdotool("key", "Escape")
        for wid in self.session.find_windows(popup_title(PORTAL_HOST)):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])

    def count_of(self, name):
        """The page's variable name, as the page reports it."""
        seq = self.double.last_seq()
        self.double.script(f"KestravaDouble.record('count', {{n: {name}}})")
        return wait_for(lambda: self.double.events(seq, kind="count"), 10)[0]["detail"]["n"]

    def test_print_on_a_timer_opens_one_dialog(self):
        self.double.script("setInterval(function () { window.print(); }, 50);")
        self.session.find_window("Yazdır", 15)
        time.sleep(3)
        self.assertEqual(len(self.session.find_windows("Yazdır")), 1)

    def test_window_open_in_a_loop_stops_at_five_windows(self):
        seq = self.double.last_seq()
        self.double.script("window.opened = 0; window.openLoop = setInterval(function () {"
                           " window.open('/Page/w' + (opened++)); }, 50);")
        wait_for(lambda: self.count_of("opened") >= 60, 20, message="60 requests to open")
        self.double.script("clearInterval(openLoop);")
        self.assertEqual(len(self.session.find_windows(popup_title(PORTAL_HOST))), 5)
        loaded = {e["path"] for e in self.double.events(seq, kind="load") if e["opener"]}
        self.assertEqual(len(loaded), 5)

    def test_alert_loop_offers_a_way_out(self):
        self.double.script("window.shown = 0; setInterval(function () {"
                           " alert('döngü ' + (shown++)); }, 10);")
        answered = []
        for _ in range(2):
            box = wait_for(lambda: [w for w in self.session.find_windows(JS_DIALOG)
                                    if w not in answered], 10, message="next box")[0]
            answered.append(box)
            self.session.xdotool("windowactivate", "--sync", box)
            self.session.xdotool("key", "Return")
        box = wait_for(lambda: [w for w in self.session.find_windows(JS_DIALOG)
                                if w not in answered], 10, message="third box")[0]
        self.session.xdotool("windowactivate", "--sync", box)
        # Alt+E ticks "Bu sayfanın başka iletişim kutusu açmasını engelle".
        self.session.xdotool("key", "alt+e")
        time.sleep(0.3)
        self.session.xdotool("key", "Return")
        wait_for(lambda: not self.session.find_windows(JS_DIALOG), 10, message="boxes gone")
        before = self.count_of("shown")
        time.sleep(1)
        # The page runs on, its alerts answered at once, and no box comes back.
        self.assertGreater(self.count_of("shown"), before + 10)
        self.assertEqual(self.session.find_windows(JS_DIALOG), [])


class ClosingUnderADialog(DesktopSession):
    """Closing the main window while a dialog is open ends the program, with exit code 0."""

    OPENERS = {
        "alert": lambda test: test.double.script(
            "setTimeout(function () { alert('kapat'); }, 50);"),
        "alert loop": lambda test: test.double.script(
            "setInterval(function () { alert('döngü'); }, 10);"),
        "print dialog": lambda test: test.double.script("setTimeout(function () {"
                                                        " window.print(); }, 50);"),
        "user name box": lambda test: test.open_settings(),
    }
    DIALOG_TITLES = {"alert": JS_DIALOG, "alert loop": JS_DIALOG, "print dialog": "Yazdır",
                     "user name box": "Kullanıcı Adı"}

    def open_settings(self):
        wid = self.program.window()
        self.session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
        self.session.xdotool("key", "Down", "Return")

    def test_ends_the_program(self):
        for name, open_dialog in self.OPENERS.items():
            with self.subTest(dialog=name):
                since = self.double.last_seq()
                self.program = Program(self.session, USER, PASSWORD).start()
                try:
                    wid = self.program.window()
                    first_page(self.double, since, "/")
                    open_dialog(self)
                    self.session.find_window(self.DIALOG_TITLES[name], 15)
                    self.session.x_command(["wmctrl", "-i", "-c", str(wid)], check=True)
                    self.assertEqual(self.program.process.wait(10), 0)
                    self.assertEqual(self.session.find_windows(TITLE), [])
                finally:
                    self.program.stop()


if __name__ == "__main__":
    unittest.main()
