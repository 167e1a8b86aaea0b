"""Past the five windows a page may have open: window.open() returns null, in the page and in its
frames, as a blocked popup does, no request goes out, and the cashier sees a notice that says to
close a window, in the window whose page asked (the main window or a popup, never a window of
its own over or under the popups), and that goes by itself; the same for a window.open() under
the cashier's click, in the page and in a frame (one that may open boxes: the page asks the
program by one); once a window is closed, pages open windows again. A window opened without an
opener, for which window.open() returns null anyway, opens while there is room, with no
notice."""

import unittest

import gi

from portal_session import PortalSession
from program import PORTAL_HOST, TITLE, GuiSession, Program, first_page, popup_title, wait_for
from accessible_tree import ACCESSIBILITY_ENV  # noqa: E402 (found through program)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PORTAL = f"https://{PORTAL_HOST}"
POPUP_TITLE = popup_title(PORTAL_HOST)
NOTICE = "Yeni pencere açılmadı"
# All of it: why, and what the cashier can do about it.
NOTICE_TEXT = ("Yeni pencere açılmadı: aynı anda en çok 5 pencere açık olabilir. Açık"
               " pencerelerden birini kapatıp yeniden deneyin.")
FRAMED_PAGE = "/Frame?src=/Page/inner"
# A frame over the whole page that is one button calling window.open(); the frame tells its page
# when it is ready and what window.open() returned, and the page records it. %s: the frame's
# sandbox attribute, if any.
CLICKED_FRAME = (
    "window.onmessage = function (e) { KestravaDouble.record(e.data.kind, e.data.detail); };"
    " var f = document.createElement('iframe');"
    " f.style = 'position:fixed;left:0;top:0;width:100%%;height:100%%;border:0'; %s"
    " f.srcdoc = \"<button style='width:100%%;height:100vh'>Dekont</button><script>"
    "document.querySelector('button').onclick = function () { parent.postMessage({kind:"
    " 'opened', detail: {isNull: window.open('/Page/framed-click') === null}}, '*'); };"
    " parent.postMessage({kind: 'frame-ready', detail: {}}, '*');</scr\" + \"ipt>\";"
    " document.body.appendChild(f);")


def windows_saying(pid, prefix):
    """The titles of the program's windows that show a widget of the program's own whose name
    (its text) starts with prefix, and each such text; the pages' documents are not read."""
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    found = []

    def walk(accessible, title):
        if accessible.get_role_name() == "document web":
            return
        name = accessible.get_name() or ""
        if name.startswith(prefix) and accessible.get_state_set().contains(
                Atspi.StateType.SHOWING):
            found.append((title, name))
        for index in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(index)
            if child is not None:
                walk(child, title)

    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for number in range(application.get_child_count()):
            window = application.get_child_at_index(number)
            if window is not None:
                walk(window, window.get_name() or "")
    return found


class PopupCase(PortalSession):
    """The main window on a page with a frame, no popup open before or after each test; the
    program's windows read as a screen reader reads them."""

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, cls.user_name, cls.password,
                                  env=ACCESSIBILITY_ENV).start()
            cls.program.window()
            cls.start_page = first_page(cls.double, 0, "/")
        except BaseException:
            cls.session.close()
            raise

    def setUp(self):
        self.settled_page(self.go(f"{PORTAL}{FRAMED_PAGE}"), FRAMED_PAGE)

    def tearDown(self):
        for wid in self.session.find_windows(POPUP_TITLE):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10, message="popups closed")
        # No notice of this test's is left for the next to see.
        self.notice_gone()

    def returns_null(self, call):
        """Whether call, run by the main page's own script, returned null."""
        seq = self.double.last_seq()
        self.double.script(f"KestravaDouble.record('opened', {{isNull: ({call}) === null}});")
        return wait_for(lambda: self.double.events(seq, kind="opened"), 10,
                        message=f"the page's answer to {call}")[0]["detail"]["isNull"]

    def popups(self, count):
        return wait_for(lambda: len(self.session.find_windows(POPUP_TITLE)) == count, 15,
                        message=f"{count} popups open")

    def notice_in(self, title):
        """The notice, once it shows: in the window titled title alone, with all it says, and
        in no window of its own."""
        shown = wait_for(lambda: windows_saying(self.program.process.pid, NOTICE), 10,
                         message="the notice")
        self.assertEqual({window for window, _ in shown}, {title}, shown)
        self.assertIn(NOTICE_TEXT, [text for _, text in shown])
        self.assertEqual(self.session.find_windows(NOTICE), [])

    def notice_gone(self):
        wait_for(lambda: not windows_saying(self.program.process.pid, NOTICE), 20,
                 message="the notice gone by itself")


class PastTheCap(PopupCase):
    def fill_the_room(self):
        for n in range(5):
            self.assertFalse(self.returns_null(f"window.open('/Page/w{n}')"))
        self.popups(5)

    def click_the_page(self):
        main = self.program.window()
        self.session.xdotool("windowactivate", "--sync", main)
        self.session.xdotool("mousemove", "--window", main, 300, 300, "click", "1")

    def test_window_open_past_the_cap_returns_null_and_the_cashier_is_told(self):
        self.fill_the_room()

        held = self.double.last_seq()
        calls = {"the page": "window.open('/Page/held')",
                 "its frame": "document.getElementById('Frame').contentWindow"
                              ".open('/Page/held')"}
        for where, call in calls.items():
            with self.subTest(opener=where):
                self.assertTrue(self.returns_null(call))
                self.notice_in(TITLE)
                self.notice_gone()

        # A link the cashier clicks is past the cap too: no window, and the notice again.
        self.double.script("var a = document.createElement('a'); a.href = '/Page/clicked';"
                           " a.target = '_blank'; a.textContent = 'Dekont';"
                           " a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                           " document.body.appendChild(a);")
        wait_for(lambda: self.double.events(held, kind="script"), 10)
        self.click_the_page()
        self.notice_in(TITLE)

        self.assertEqual([r["path"] for r in self.double.requests(held)
                          if r["path"] in ("/Page/held", "/Page/clicked")], [])
        self.assertEqual(len(self.session.find_windows(POPUP_TITLE)), 5)

        # With room again, the page's window opens.
        popup = self.session.find_windows(POPUP_TITLE)[0]
        self.session.x_command(["wmctrl", "-i", "-c", str(popup)])
        self.popups(4)
        again = self.double.last_seq()
        self.assertFalse(self.returns_null("window.open('/Page/again')"))
        wait_for(lambda: self.double.events(again, kind="load", path="/Page/again"), 15,
                 message="the window opened with room again")

    def test_a_click_that_opens_a_window_gets_null_past_the_cap_and_its_window_with_room(self):
        self.fill_the_room()
        held = self.double.last_seq()
        # The cashier's click lets a page open a window that its script alone may not.
        self.double.script("var b = document.createElement('button'); b.textContent = 'Dekont';"
                           " b.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                           " b.onclick = function () { KestravaDouble.record('opened',"
                           " {isNull: window.open('/Page/clicked') === null}); };"
                           " document.body.appendChild(b);")
        wait_for(lambda: self.double.events(held, kind="script"), 10)
        self.click_the_page()
        opened = wait_for(lambda: self.double.events(held, kind="opened"), 10,
                          message="the page's answer to its window.open()")
        self.notice_in(TITLE)
        self.assertEqual([e["detail"]["isNull"] for e in opened], [True])
        self.assertEqual([r["path"] for r in self.double.requests(held)
                          if r["path"] == "/Page/clicked"], [])
        self.assertEqual(len(self.session.find_windows(POPUP_TITLE)), 5)

        # With room again, the same click opens its window.
        self.session.x_command(["wmctrl", "-i", "-c",
                                str(self.session.find_windows(POPUP_TITLE)[0])])
        self.popups(4)
        again = self.double.last_seq()
        self.click_the_page()
        opened = wait_for(lambda: self.double.events(again, kind="opened"), 10,
                          message="the page's answer with room")
        self.assertEqual([e["detail"]["isNull"] for e in opened], [False])
        wait_for(lambda: self.double.events(again, kind="load", path="/Page/clicked"), 15,
                 message="the clicked window opened")
        self.popups(5)

    def test_a_click_in_a_frame_that_opens_a_window_past_the_cap_gets_null(self):
        self.fill_the_room()
        frames = {"of the page": "",
                  "sandboxed": "f.sandbox = 'allow-scripts allow-popups allow-modals';"}
        for name, sandbox in frames.items():
            with self.subTest(frame=name):
                held = self.double.last_seq()
                self.double.script(CLICKED_FRAME % sandbox)
                wait_for(lambda: self.double.events(held, kind="frame-ready"), 10,
                         message="the frame ready")
                self.click_the_page()
                opened = wait_for(lambda: self.double.events(held, kind="opened"), 10,
                                  message="the frame's answer to its window.open()")
                self.notice_in(TITLE)
                self.assertEqual([e["detail"]["isNull"] for e in opened], [True])
                self.double.script("document.querySelector('iframe:last-of-type').remove();")
        self.assertEqual([r["path"] for r in self.double.requests(0)
                          if r["path"] == "/Page/framed-click"], [])
        self.assertEqual(len(self.session.find_windows(POPUP_TITLE)), 5)


    def test_a_popup_that_asks_past_the_cap_is_told_in_its_own_window(self):
        self.fill_the_room()
        held = self.double.last_seq()
        self.double.script("KestravaDouble.record('opened',"
                           " {isNull: window.open('/Page/held') === null});", target="popup")
        opened = wait_for(lambda: self.double.events(held, kind="opened"), 10,
                          message="the popup's answer to its window.open()")
        self.assertEqual([e["detail"]["isNull"] for e in opened], [True])
        self.notice_in(POPUP_TITLE)
        self.assertEqual(self.double.requests(held, path="/Page/held"), [])
        self.assertEqual(len(self.session.find_windows(POPUP_TITLE)), 5)
        self.notice_gone()


class WithRoom(PopupCase):
    def test_a_window_without_an_opener_opens_with_room_and_no_notice_shows(self):
        # window.open() returns null for it by the rules of noopener, not for the cap.
        seq = self.double.last_seq()
        self.assertTrue(self.returns_null("window.open('/Page/noopener', '_blank', 'noopener')"))
        wait_for(lambda: self.double.events(seq, kind="load", path="/Page/noopener"), 15,
                 message="the window without an opener opened")
        self.popups(1)
        self.assertEqual(self.session.find_windows(NOTICE), [])
        self.assertEqual(windows_saying(self.program.process.pid, NOTICE), [])


if __name__ == "__main__":
    unittest.main()
