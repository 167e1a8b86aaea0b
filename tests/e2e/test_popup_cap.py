"""Past the five windows a page may have open: window.open() returns null, in the page and in its
frames, as a blocked popup does, no request goes out, and the cashier sees a notice that goes by
itself; the same for a window.open() under the cashier's click, in the page and in a frame (one
that may open boxes: the page asks the program by one); once a window is closed, pages open
windows again. A window opened without an opener, for which window.open() returns null anyway,
opens while there is room, with no notice."""

import unittest

from portal_session import PortalSession
from program import PORTAL_HOST, popup_title, wait_for

PORTAL = f"https://{PORTAL_HOST}"
POPUP_TITLE = popup_title(PORTAL_HOST)
NOTICE = "Yeni pencere açılmadı"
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


class PopupCase(PortalSession):
    """The main window on a page with a frame, no popup open before or after each test."""

    def setUp(self):
        self.settled_page(self.go(f"{PORTAL}{FRAMED_PAGE}"), FRAMED_PAGE)

    def tearDown(self):
        for wid in self.session.find_windows(POPUP_TITLE):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 10, message="popups closed")

    def returns_null(self, call):
        """Whether call, run by the main page's own script, returned null."""
        seq = self.double.last_seq()
        self.double.script(f"KestravaDouble.record('opened', {{isNull: ({call}) === null}});")
        return wait_for(lambda: self.double.events(seq, kind="opened"), 10,
                        message=f"the page's answer to {call}")[0]["detail"]["isNull"]

    def popups(self, count):
        return wait_for(lambda: len(self.session.find_windows(POPUP_TITLE)) == count, 15,
                        message=f"{count} popups open")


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
                self.session.find_window(NOTICE, 10)
                wait_for(lambda: not self.session.find_windows(NOTICE), 20,
                         message="the notice gone by itself")

        # A link the cashier clicks is past the cap too: no window, and the notice again.
        self.double.script("var a = document.createElement('a'); a.href = '/Page/clicked';"
                           " a.target = '_blank'; a.textContent = 'Dekont';"
                           " a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                           " document.body.appendChild(a);")
        wait_for(lambda: self.double.events(held, kind="script"), 10)
        self.click_the_page()
        self.session.find_window(NOTICE, 10)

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
        self.session.find_window(NOTICE, 10)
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
                self.session.find_window(NOTICE, 10)
                self.assertEqual([e["detail"]["isNull"] for e in opened], [True])
                self.double.script("document.querySelector('iframe:last-of-type').remove();")
        self.assertEqual([r["path"] for r in self.double.requests(0)
                          if r["path"] == "/Page/framed-click"], [])
        self.assertEqual(len(self.session.find_windows(POPUP_TITLE)), 5)


class WithRoom(PopupCase):
    def test_a_window_without_an_opener_opens_with_room_and_no_notice_shows(self):
        # window.open() returns null for it by the rules of noopener, not for the cap.
        seq = self.double.last_seq()
        self.assertTrue(self.returns_null("window.open('/Page/noopener', '_blank', 'noopener')"))
        wait_for(lambda: self.double.events(seq, kind="load", path="/Page/noopener"), 15,
                 message="the window without an opener opened")
        self.popups(1)
        self.assertEqual(self.session.find_windows(NOTICE), [])


if __name__ == "__main__":
    unittest.main()
