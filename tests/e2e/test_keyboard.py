"""The keyboard in the program's own widgets: F10 and Alt with an item's first letter open the
menu, every box opened from the keyboard gives the focus back to the page when it closes, so that
what the cashier types next goes into the page, and Enter (or the keypad's Enter) presses the
focused button, which wears a ring."""

import os
import tempfile
import time
import unittest
from urllib.parse import unquote

import gi

from program import PORTAL_HOST, TITLE, GuiSession, Program, first_page, wait_for
from accessible_tree import ACCESSIBILITY_ENV  # noqa: E402 (found through program)
from screen import (NOTICE_BACKGROUND, NOTICE_BUTTON, colour_box, wait_for_notice_button,
                    xwd_pixels)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The engine's pages take part in the tree too, so that a test can see where its focus is.
ENV = dict(ACCESSIBILITY_ENV, QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY="1")
MENU_ITEM = "Kullanıcı Bilgileri"
TRY_NOW = "Şimdi dene"
USER_NAME_BOX, PASSWORD_BOX, WARNING_BOX = "Kullanıcı Adı", "Şifre", "Hata"


def application(pid):
    """The program's object in AT-SPI's tree, or None while it is not known."""
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for index in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(index)
        if candidate is not None and candidate.get_process_id() == pid:
            return candidate
    return None


def accessibles(pid):
    """Every object of the program's tree, the pages' documents and their content included:
    (object, whether it is inside a page or holds one)."""
    program = application(pid)
    if program is None:
        return []
    program.clear_cache()
    found = []

    def walk(accessible, in_page):
        in_page = in_page or accessible.get_role_name() == "document web"
        entry = [accessible, in_page]
        found.append(entry)
        for index in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(index)
            if child is not None and walk(child, in_page):
                # A widget that holds a page counts as the page's.
                entry[1] = True
        return entry[1]

    walk(program, False)
    return found


def focused_outside_the_page(pid):
    """The program's own widgets that hold the focus and hold no page: (role, name)."""
    return [(a.get_role_name(), a.get_name()) for a, in_page in accessibles(pid)
            if not in_page and a.get_state_set().contains(Atspi.StateType.FOCUSED)]


def showing_menu_items(pid):
    """The menu's item, while its menu is open."""
    return [a.get_name() for a, in_page in accessibles(pid)
            if not in_page and a.get_role_name() == "menu item"
            and a.get_state_set().contains(Atspi.StateType.SHOWING)
            and a.get_name() == MENU_ITEM]


def bar_items(pid):
    """The captions of the menu bar's items, as a screen reader reads them."""
    bar = next((a for a, in_page in accessibles(pid)
                if not in_page and a.get_role_name() == "menu bar"), None)
    if bar is None:
        return []
    children = (bar.get_child_at_index(index) for index in range(bar.get_child_count()))
    return [child.get_name() for child in children
            if child is not None and child.get_role_name() == "menu item"]


def typed(double, since, row):
    """What the page's field for row held after each input, in order, as the page reported it."""
    prefix = f"/Page/typed?{row}="
    return [unquote(r["path"][len(prefix):]) for r in double.requests(since)
            if r["path"].startswith(prefix)]


def typed_once_settled(double, since, row, last):
    """The field's inputs once the page has reported last, or once it has had time to."""
    try:
        wait_for(lambda: last in typed(double, since, row), 10, message=f"{last!r} typed")
    except TimeoutError:
        pass
    return typed(double, since, row)


def ring_pixels(xwd, box, band=6, tolerance=12):
    """How many pixels of a band just around box (left, top, right, bottom) differ from the
    notice's background, and the box's perimeter."""
    data, width, height, step, bytes_per_line = xwd_pixels(xwd)
    left, top, right, bottom = box
    differ = 0
    for y in range(max(0, top - band), min(height, bottom + band + 1)):
        for x in range(max(0, left - band), min(width, right + band + 1)):
            if left <= x <= right and top <= y <= bottom:
                continue
            offset = y * bytes_per_line + x * step
            b, g, r = data[offset], data[offset + 1], data[offset + 2]
            if max(abs(r - NOTICE_BACKGROUND[0]), abs(g - NOTICE_BACKGROUND[1]),
                   abs(b - NOTICE_BACKGROUND[2])) > tolerance:
                differ += 1
    return differ, 2 * (right - left + bottom - top)


def ring_around(session, box):
    """The ring's pixels around box once drawn, or as they are after a while."""
    seen = []

    def drawn():
        seen.append(ring_pixels(session.screen_dump(), box))
        return seen[-1][0] >= seen[-1][1]

    try:
        wait_for(drawn, 5, message="a ring drawn")
    except TimeoutError:
        pass
    return seen[-1]


class Keyboard(unittest.TestCase):
    """One desktop and double, one program without a saved login (its start page stays as it
    is), its page holding a field that reports what it is typed."""

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, env=ENV).start()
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
        self.assertIsNone(self.program.process.poll(), "the program ended")

    def field_for(self, row):
        """A field over the whole page, focused by a click as the cashier would, with "a" typed
        into it and seen by the page; returns the log position before."""
        since = self.double.last_seq()
        self.double.script(
            "(function () { var old = document.getElementById('Typed'); if (old) old.remove();"
            " var f = document.createElement('textarea'); f.id = 'Typed';"
            " f.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99';"
            f" f.addEventListener('input', function () {{ fetch('/Page/typed?{row}=' +"
            " encodeURIComponent(f.value)); });"
            " document.body.appendChild(f); })();")
        wait_for(lambda: self.double.events(since, kind="script"), 10, message="the field made")
        self.session.xdotool("windowactivate", "--sync", self.wid)
        _, _, width, height = self.session.window_geometry(self.wid)
        self.session.xdotool("mousemove", "--window", self.wid, width // 2, height // 2,
                             "click", "1")
        self.session.xdotool("type", "a")
        self.assertEqual(typed_once_settled(self.double, since, row, "a"), ["a"],
                         "the page did not take typing before the box")
        return since

    def assert_typing_goes_into_the_page(self, since, row):
        self.assertEqual(focused_outside_the_page(self.program.process.pid), [],
                         "a widget outside the page keeps the focus")
        self.session.xdotool("type", "b")
        self.assertEqual(typed_once_settled(self.double, since, row, "ab"), ["a", "ab"],
                         "what was typed after the box did not reach the page")

    def other_boxes(self):
        """The program's windows with its title other than the main one: its About and error
        boxes (the About text names a supplier that the build sets)."""
        return [w for w in self.session.find_windows(TITLE) if w != self.wid]

    def keys(self, *keys):
        self.session.xdotool("key", "--delay", "100", *keys)

    def type_into(self, box, text):
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("type", text)
        self.keys("Return")

    def test_a_box_opened_from_the_keyboard_gives_the_focus_back_to_the_page(self):
        def about_from_the_bar():
            # Alt, then along the bar to Hakkında, which runs at Enter.
            self.keys("alt", "Right", "Return")
            return wait_for(self.other_boxes, 10, message="the About box")[0]

        def about_by_its_key():
            self.keys("alt+h")
            return wait_for(self.other_boxes, 10, message="the About box")[0]

        def login(menu_key="alt+a"):
            # The menu opens with its item highlighted: Enter runs it.
            self.keys(menu_key, "Return")
            return self.session.find_window(USER_NAME_BOX)

        def warning():
            self.type_into(login("F10"), "kasa")
            self.type_into(self.session.find_window(PASSWORD_BOX), "sifre")
            return self.session.find_window(WARNING_BOX)

        def error():
            # The login file is a link to a folder: the save is refused with the error box.
            folder = tempfile.mkdtemp(dir=self.session.tmp)
            os.symlink(folder, self.program.credentials_file)
            try:
                self.type_into(login(), "yeni@firma.example")
                self.type_into(self.session.find_window(PASSWORD_BOX), "sifre")
                return wait_for(self.other_boxes, 15, message="the error box")[0]
            finally:
                os.unlink(self.program.credentials_file)

        for row, (name, opened, close) in enumerate((
                ("Hakkında from the bar (Alt, Right, Enter), closed with Enter",
                 about_from_the_bar, "Return"),
                ("Hakkında by Alt+H, closed with Escape", about_by_its_key, "Escape"),
                ("Kullanıcı Bilgileri by Alt+A and Enter, cancelled", login, "Escape"),
                ("the warning about a user name without @, the menu opened by F10", warning,
                 "Return"),
                ("the error box of a refused save", error, "Return"))):
            with self.subTest(name):
                since = self.field_for(row)
                box = opened()
                self.keys(close)
                wait_for(lambda: box not in self.session.find_windows(""), 10,
                         message="the box closed")
                self.assert_typing_goes_into_the_page(since, row)

    def test_f10_and_alt_a_open_the_menu_and_escape_gives_the_focus_back(self):
        # Escape closes the menu and leaves the bar's keyboard use, another Escape the bar.
        for row, key in enumerate(("F10", "alt+a"), start=10):
            with self.subTest(key):
                since = self.field_for(row)
                self.keys(key)
                wait_for(lambda: showing_menu_items(self.program.process.pid), 10,
                         message=f"{MENU_ITEM} showing")
                # Keys, not mnemonics: the captions stay as they are.
                self.assertEqual(bar_items(self.program.process.pid), ["Ayarlar", "Hakkında"])
                self.keys("Escape", "Escape")
                wait_for(lambda: not showing_menu_items(self.program.process.pid), 10,
                         message="the menu closed")
                self.assert_typing_goes_into_the_page(since, row)


class EnterOnTheNoticesButton(unittest.TestCase):
    def test_enter_presses_try_now_which_shows_a_ring_while_focused(self):
        for key in ("Return", "KP_Enter"):
            with self.subTest(key), GuiSession(portal_host=PORTAL_HOST, keyring=True) as session, \
                    Program(session, env=ENV) as program:
                double = session.double
                program.window()
                first_page(double, 0, "/")
                since = double.last_seq()
                # The portal goes down for 10 s; half a second later the page moves on: tries 1,
                # 3 and 7 s after that fail, and the next is due 15 s after it.
                double.outage(10, delay_ms=1000)
                double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")
                wait_for_notice_button(session, 15)
                double.wait_until_up(since, 20)
                up = [o["t_mono"] for o in double.outages(since)][-1]
                button = wait_for(lambda: colour_box(session.screen_dump(), NOTICE_BUTTON), 10,
                                  message=f"{TRY_NOW} shown")
                centre = (button[0] + button[2]) // 2, (button[1] + button[3]) // 2

                # Pressed and let go off it: the button takes the focus, and no click.
                session.xdotool("windowactivate", "--sync", program.window())
                session.xdotool("mousemove", *centre, "mousedown", "1",
                                "mousemove", centre[0], centre[1] + 300, "mouseup", "1")
                differ, perimeter = ring_around(session, button)

                pressed = time.monotonic()
                session.xdotool("key", key)
                first_page(double, since, "/Page/away", timeout=10)
                served = double.requests(since, path="/Page/away")
                self.assertEqual(len(served), 1, served)
                # Sooner than the schedule's own next try, at least 15 s after the failure.
                self.assertLess(served[0]["t_mono"], up + 5 - 0.5)
                self.assertGreater(served[0]["t_mono"], pressed)
                # At least a line of other pixels all around the button while it had the focus.
                self.assertGreaterEqual(differ, perimeter, "no ring around the focused button")


if __name__ == "__main__":
    unittest.main()
