"""Zoom for weak eyes: Ctrl++ (Ctrl+=, the keypad's +), Ctrl+- and Ctrl+0 zoom the page in, out
and back in the steps browsers use, a short note says the level as it changes, and the level
holds for the portal's next pages and its popups until the program closes; Ctrl+wheel steps the
same way. The level is read as the page reports it to the portal (its devicePixelRatio), and the
note as a screen reader reads it."""

import unittest

from program import (PASSWORD, PORTAL_HOST, USER, GuiSession, Program,
                     first_page, popup_title, wait_for)
from accessible_tree import ACCESSIBILITY_ENV, program_widgets  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"


def note(level):
    return f"Yakınlaştırma: %{level}"


def showing_texts(pid):
    """The names of everything showing in the program's windows (not the pages' content)."""
    return [w.name for w in program_widgets(pid) or [] if w.showing and w.name]


class Zoom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, USER, PASSWORD, env=ACCESSIBILITY_ENV).start()
            cls.wid = cls.program.window()
            first_page(cls.double, 0, "/")
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.session.close()

    def setUp(self):
        self.open_page("/Page/zoom")
        self.press("ctrl+0")
        self.assertEqual(self.level(), 100)

    def open_page(self, path, lands_on=None):
        since = self.double.last_seq()
        self.double.next(PORTAL + path)
        self.page = first_page(self.double, since, lands_on or path)

    def press(self, keys, wid=None):
        self.session.xdotool("windowactivate", "--sync", wid or self.wid)
        self.session.xdotool("key", "--clearmodifiers", keys)

    def level(self, target="main"):
        """The page's zoom in percent, as the open page (or popup) reports it."""
        since = self.double.last_seq()
        self.double.script("KestravaDouble.record('zoom', {ratio: window.devicePixelRatio})",
                           target)
        report = wait_for(lambda: self.double.events(since, kind="zoom"), 10,
                          message="the page's zoom")[0]
        return round(report["detail"]["ratio"] * 100)

    def wait_for_note(self, level):
        wait_for(lambda: note(level) in showing_texts(self.program.process.pid), 10,
                 message=f"the note {note(level)!r}")

    def test_the_keys_zoom_in_out_and_back_with_a_note_of_each_level(self):
        steps = (("ctrl+plus", 110), ("ctrl+equal", 125), ("ctrl+KP_Add", 150),
                 ("ctrl+minus", 125), ("ctrl+KP_Subtract", 110), ("ctrl+plus", 125),
                 ("ctrl+0", 100), ("ctrl+minus", 90), ("ctrl+minus", 80), ("ctrl+0", 100))
        for keys, level in steps:
            with self.subTest(keys=keys, level=level):
                self.press(keys)
                self.wait_for_note(level)
                self.assertEqual(self.level(), level)
        # Zooming reloads nothing: the same document throughout.
        self.assertEqual(
            {e["page_id"] for e in self.double.events(self.page["seq"], kind="zoom")},
            {self.page["page_id"]})
        self.assertEqual(self.double.events(self.page["seq"], kind="load", top=True), [])

    def test_the_level_holds_for_the_next_pages_and_popups(self):
        self.press("ctrl+plus")
        self.press("ctrl+plus")
        self.wait_for_note(125)
        # A page the portal links to, and the payment page a page rule sends the window to.
        for path, lands_on in (("/Page/zoom-next", "/Page/zoom-next"),
                               ("/VPosTransaction/zoom", "/Payment/AuthenticatedPayment")):
            with self.subTest(path=path):
                self.open_page(path, lands_on)
                self.assertEqual(self.level(), 125)
        since = self.double.last_seq()
        self.double.script("window.open('/Page/zoom-popup')")
        first_page(self.double, since, "/Page/zoom-popup")
        self.assertEqual(self.level("popup"), 125)
        popup = self.session.find_window(popup_title(PORTAL_HOST), 10)
        # The popup's keys set the one level.
        self.press("ctrl+minus", popup)
        self.wait_for_note(110)
        self.assertEqual(self.level("popup"), 110)
        self.session.x_command(["wmctrl", "-i", "-c", str(popup)])
        wait_for(lambda: not self.session.find_windows(popup_title(PORTAL_HOST)), 10,
                 message="the popup closed")
        self.open_page("/Page/zoom-after-popup")
        self.assertEqual(self.level(), 110)

    def test_ctrl_wheel_steps_as_the_keys_do_and_the_level_holds(self):
        self.session.xdotool("windowactivate", "--sync", self.wid)
        self.session.xdotool("mousemove", "--window", self.wid, 400, 400)
        for buttons, level in ((("4",), 110), (("4", "4"), 150), (("5",), 125)):
            with self.subTest(buttons=buttons):
                clicks = [arg for button in buttons for arg in ("click", button)]
                self.session.xdotool("keydown", "ctrl", *clicks, "keyup", "ctrl")
                self.wait_for_note(level)
                self.assertEqual(self.level(), level)
        self.open_page("/Page/zoom-after-the-wheel")
        self.assertEqual(self.level(), 125)
        self.press("ctrl+0")
        self.wait_for_note(100)
        self.assertEqual(self.level(), 100)

if __name__ == "__main__":
    unittest.main()
