"""A popup's keys and size: Ctrl+W closes a popup as the window manager's close does (its page's
leave question included), never the main window; a popup fits the screen it opens on, at its
default size and at the size its page asks for, also where Qt scales the program by 2."""

import unittest

from program import (PASSWORD, PORTAL_HOST, TITLE, USER, GuiSession, Program, first_page,
                     popup_title, wait_for)
from accessible_tree import ACCESSIBILITY_ENV, window_widgets  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"
POPUP_TITLE = popup_title(PORTAL_HOST)
LEAVE_BOX = "Sayfadan ayrılıyorsunuz"
ASK_AND_TELL = ("window.onbeforeunload = function (event) {"
                " KestravaDouble.record('beforeunload', {});"
                " event.preventDefault(); event.returnValue = ''; };")


class PopupSession(unittest.TestCase):
    """One desktop, double and program for the class; screen and env as the class says."""

    screen = "1280x1024x24"
    env = ACCESSIBILITY_ENV

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True,
                                 screen=cls.screen).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, USER, PASSWORD, env=cls.env).start()
            cls.wid = cls.program.window()
            cls.main_page = first_page(cls.double, 0, "/")
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.session.close()

    def tearDown(self):
        for wid in self.session.find_windows(POPUP_TITLE):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10, message="popups closed")

    def open_popup(self, path, features=""):
        """The main page opens path in a popup: its load event and its window."""
        since = self.double.last_seq()
        self.double.script(f"window.open('{path}', '_blank', '{features}')")
        page = first_page(self.double, since, path)
        return page, self.session.find_window(POPUP_TITLE, 10)

    def press(self, wid, keys):
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("key", "--clearmodifiers", keys)


class CloseKey(PopupSession):
    def pagehides(self, page):
        return self.double.events(page["seq"], kind="pagehide", page_id=page["page_id"])

    def test_ctrl_w_closes_the_popup_and_not_the_main_window(self):
        page, popup = self.open_popup("/Page/ctrl-w")
        self.press(popup, "ctrl+w")
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10,
                 message="the popup closed")
        # Its page went once; the main window's stayed.
        wait_for(lambda: self.pagehides(page), 10, message="the popup's page gone")
        self.assertEqual(len(self.pagehides(page)), 1)

        marker = self.double.last_seq()
        self.press(self.wid, "ctrl+w")
        # The page still answers after the key: the window and its page are there.
        self.double.script("KestravaDouble.record('still', {})")
        still = wait_for(lambda: self.double.events(marker, kind="still"), 10)[0]
        self.assertEqual(still["page_id"], self.main_page["page_id"])
        self.assertEqual(self.pagehides(self.main_page), [])
        self.assertIsNone(self.program.process.poll())
        self.assertEqual(self.session.window_title(self.program.window()), TITLE)

    def test_ctrl_w_asks_a_page_that_wants_to_stay(self):
        page, popup = self.open_popup("/Page/ctrl-w-asks", "width=480,height=320")
        self.double.script(ASK_AND_TELL, "popup")
        # The engine asks only once the cashier has touched the page.
        self.session.xdotool("windowactivate", "--sync", popup)
        self.session.xdotool("mousemove", "--window", popup, 200, 200, "click", "1")
        since = self.double.last_seq()
        self.double.script("KestravaDouble.record('touched', "
                           "{v: navigator.userActivation.hasBeenActive})", "popup")
        touched = wait_for(lambda: self.double.events(since, kind="touched"), 10)[0]
        self.assertTrue(touched["detail"]["v"])

        # Ctrl+W, then "Kal" (Escape): the popup and its page stay.
        self.press(popup, "ctrl+w")
        box = self.session.find_window(LEAVE_BOX, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not self.session.find_windows(LEAVE_BOX), 10, message="answered")
        self.assertEqual(self.session.find_windows(POPUP_TITLE), [popup])
        self.assertEqual(len(self.double.events(page["seq"], kind="beforeunload")), 1)
        self.assertEqual(self.pagehides(page), [])

        # Asked again, "Ayrıl" (Return) closes it.
        self.press(popup, "ctrl+w")
        box = self.session.find_window(LEAVE_BOX, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("key", "Return")
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10,
                 message="the popup closed")
        self.assertEqual(len(self.double.events(page["seq"], kind="beforeunload")), 2)


class SizeAtScaleTwo(PopupSession):
    screen = "1920x1080x24"
    env = dict(ACCESSIBILITY_ENV, QT_SCALE_FACTOR="2")

    def client_area(self, wid):
        """The window's area on the screen, without the window manager's frame, in pixels."""
        info = dict(line.strip().split(":", 1) for line in self.session.x_command(
            ["xwininfo", "-id", str(wid)], check=True).stdout.splitlines() if ":" in line)
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                             "Width", "Height"))

    def test_a_popup_fits_the_screen_it_opens_on(self):
        screen_w, screen_h = self.session.screen_size()
        for name, features in (("its default size", ""),
                               ("a page asking for more", "width=1800,height=1500")):
            with self.subTest(name):
                _, popup = self.open_popup(f"/Page/size-{len(features)}", features)
                x, y, width, height = self.client_area(popup)
                self.assertTrue(0 <= x and x + width <= screen_w, (x, width, screen_w))
                self.assertTrue(0 <= y and y + height <= screen_h, (y, height, screen_h))
                # What a screen reader is told of it, in the program's own (scaled) pixels.
                frame = wait_for(lambda: window_widgets(self.program.process.pid, POPUP_TITLE),
                                 15, message="the accessible popup")[0]
                ax, ay, aw, ah = frame.extents
                self.assertTrue(0 <= ax and ax + aw <= screen_w // 2, frame.extents)
                self.assertTrue(0 <= ay and ay + ah <= screen_h // 2, frame.extents)
                self.session.x_command(["wmctrl", "-i", "-c", str(popup)])
                wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10,
                         message="the popup closed")


if __name__ == "__main__":
    unittest.main()
