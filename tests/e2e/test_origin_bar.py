"""Pages of other sites in the real program: the main window names the site it shows whenever it
is not the portal's, with the way back; every popup names its host in its title; and no other
site can send the main window off the portal. Read as a cashier (or a screen reader) would:
through the widgets' texts on the screen, and from the portal's side."""

import unittest

from portal_session import PortalSession
from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, TITLE, USER, GuiSession, Program,
                     first_page, page_events, popup_title, wait_for)

from accessible_tree import ACCESSIBILITY_ENV, window_widgets  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"
ELSEWHERE = "https://elsewhere.test"
FOREIGN = "Bu sayfa portala ait değil: "
SECURE = "Bağlantı güvenli"


def bars_made(pid, title):
    """The host labels of every bar the window has made, showing or hidden."""
    widgets = wait_for(lambda: window_widgets(pid, title), 15,
                       message=f"the accessible window {title!r}")
    return [w.name for w in widgets if w.role == "label" and w.name.startswith(FOREIGN)]


class OriginBar(PortalSession):
    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, USER, PASSWORD, env=ACCESSIBILITY_ENV).start()
            cls.program.window()
            cls.start_page = first_page(cls.double, 0, "/")
            # Every bar the main window has made by the time its start page is up, shown or not.
            cls.bars_at_start = bars_made(cls.program.process.pid, TITLE)
        except BaseException:
            cls.session.close()
            raise

    def setUp(self):
        self.close_popups()

    def popups(self):
        """The program's windows other than the main window."""
        listed = self.session.x_command(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(self.program.process.pid)]).stdout.split()
        return [int(w) for w in listed if int(w) != self.program.window()]

    def close_popups(self):
        for wid in self.popups():
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.popups(), 10, message="popups closed")

    # --- what the windows show

    def bar(self, title=TITLE):
        """The showing labels of the window's bar: [host label, security label], or []."""
        widgets = wait_for(lambda: window_widgets(self.program.process.pid, title), 15,
                           message=f"the accessible window {title!r}")
        labels = [w for w in widgets if w.showing and w.role == "label"]
        at = next((i for i, label in enumerate(labels) if label.name.startswith(FOREIGN)), None)
        return [] if at is None else [labels[at].name, labels[at + 1].name]

    def wait_for_bar(self, expected, title=TITLE):
        return wait_for(lambda: self.bar(title) == expected and self.bar(title), 15,
                        message=f"the bar showing {expected}")

    def button(self, text):
        def shown():
            widgets = window_widgets(self.program.process.pid, TITLE) or []
            return [w for w in widgets if w.showing and w.role == "push button" and w.name == text]
        return wait_for(shown, 15, message=f"the button {text!r}")[0]

    def press(self, widget):
        self.session.xdotool("mousemove", *widget.centre(), "click", "1")

    def on_portal_page(self, path):
        """The main window opens a page of the portal and has answered its load."""
        return self.settled_page(self.go(PORTAL + path), path)

    # --- the main window

    def test_a_link_to_another_host_shows_the_bar_and_its_button_leads_back(self):
        cases = (("/Page/kasa", "Ödeme sayfasına dön", PAYMENT_PATH),
                 ("/", "Giriş sayfasına dön", "/"))
        for last_page, button, back in cases:
            with self.subTest(last_page=last_page):
                self.on_portal_page(last_page)
                self.assertEqual(self.bar(), [])
                since = self.go(f"{ELSEWHERE}/Page/dis")
                first_page(self.double, since, "/Page/dis", host="elsewhere.test")
                self.wait_for_bar([FOREIGN + "elsewhere.test", SECURE])

                pressed = self.double.last_seq()
                self.press(self.button(button))
                first_page(self.double, pressed, back)
                wait_for(lambda: self.bar() == [], 15, message="the bar gone")

    def test_the_bar_says_plainly_when_the_connection_is_not_secure(self):
        cases = (
            ("https://badcert.test/Page/x", "badcert.test",
             "Güvenli değil: sitenin sertifikası reddedildi"),
            ("http://elsewhere.test/Page/x", "elsewhere.test",
             "Güvenli değil: bağlantı şifrelenmemiş"),
            # The portal's host over plain HTTP is not the portal: anyone on the way may answer.
            (f"http://{PORTAL_HOST}/Page/x", PORTAL_HOST,
             "Güvenli değil: bağlantı şifrelenmemiş"),
        )
        for url, host, security in cases:
            with self.subTest(url=url):
                self.on_portal_page("/Page/kasa")
                self.go(url)
                self.wait_for_bar([FOREIGN + host, security])
                # The engine's error page has no way on: the bar's button is the way back.
                back = self.double.last_seq()
                self.press(self.button("Ödeme sayfasına dön"))
                first_page(self.double, back, PAYMENT_PATH)

    def test_a_part_of_another_sites_page_refused_makes_it_not_secure(self):
        self.on_portal_page("/Page/kasa")
        since = self.go(f"{ELSEWHERE}/Page/parts")
        first_page(self.double, since, "/Page/parts", host="elsewhere.test")
        self.wait_for_bar([FOREIGN + "elsewhere.test", SECURE])
        self.double.script("var image = new Image(); image.src = 'https://badcert.test/x.png';"
                           " document.body.appendChild(image);")
        self.wait_for_bar([FOREIGN + "elsewhere.test",
                           "Güvenli değil: sayfanın bazı parçalarının sertifikası reddedildi"])

    def test_no_bar_is_made_at_start_up(self):
        # Not even for a moment: the program's own blank page before the portal is no other site.
        self.assertEqual(self.bars_at_start, [])

    def test_no_bar_on_the_portals_pages(self):
        for path in ("/", "/?x=1", PAYMENT_PATH, "/Page/kasa", "/Admin/Home",
                     f"/Frame?src={ELSEWHERE}/Page/framed"):
            with self.subTest(path=path):
                self.on_portal_page(path)
                self.assertEqual(self.bar(), [])

    # --- popups

    def open_popup(self, url):
        """The main window's page opens url in a new window: that document's load event."""
        since = self.double.last_seq()
        self.double.script(f"window.open({url!r})")
        path = url.split("/", 3)[3]
        return wait_for(lambda: next((e for e in self.double.events(since, kind="load")
                                      if e["top"] and e["opener"] and e["path"] == "/" + path),
                                     None), 15, message=f"popup load of {url}")

    def test_a_popup_on_another_host_cannot_take_the_main_window_away(self):
        opener = self.on_portal_page("/Page/opener")[0]
        since = self.double.last_seq()
        popup = self.open_popup(f"{ELSEWHERE}/Page/pop")
        self.double.script('opener.location = "https://evil.test/p/fake"; window.close();',
                           target="popup")
        wait_for(lambda: "pagehide" in [e["kind"] for e in page_events(self.double,
                                                                       popup["page_id"])],
                 15, message="the popup gone")
        wait_for(lambda: not self.popups(), 15, message="the popup's window closed")

        # The main window's own page is still there, on the portal, and answers.
        asked = self.double.last_seq()
        self.double.script("KestravaDouble.record('still-here', {});")
        here = wait_for(lambda: self.double.events(asked, kind="still-here"), 15,
                        message="an answer from the main window")[0]
        self.assertEqual((here["host"], here["page_id"]), (PORTAL_HOST, opener["page_id"]))
        self.assertEqual(self.double.requests(since, host="evil.test"), [])
        self.assertEqual(self.bar(), [])

    def test_a_popup_of_the_portal_still_moves_its_opener_on_the_portal(self):
        self.on_portal_page("/Page/opener")
        self.open_popup(f"{PORTAL}/Popup")
        since = self.double.last_seq()
        self.double.script(f'opener.location = "{PORTAL}/Page/from-popup";', target="popup")
        moved = first_page(self.double, since, "/Page/from-popup")
        self.assertFalse(moved["opener"], "the main window moves, not the popup")

    def test_a_popup_on_another_host_may_send_the_main_window_to_the_portal(self):
        self.on_portal_page("/Page/opener")
        self.open_popup(f"{ELSEWHERE}/Page/acs")
        since = self.double.last_seq()
        self.double.script(f'opener.location = "{PORTAL}/Page/result";', target="popup")
        moved = first_page(self.double, since, "/Page/result")
        self.assertFalse(moved["opener"])

    def test_a_popup_names_its_host_in_its_title_whatever_its_page_says(self):
        cases = ((f"{ELSEWHERE}/Page/acs", "elsewhere.test", [FOREIGN + "elsewhere.test", SECURE]),
                 (f"{PORTAL}/Popup", PORTAL_HOST, []))
        for url, host, bar in cases:
            with self.subTest(url=url):
                self.on_portal_page("/Page/opener")
                self.open_popup(url)
                self.session.find_window(popup_title(host), 15)
                self.assertEqual(self.wait_for_bar(bar, popup_title(host)) if bar
                                 else self.bar(popup_title(host)), bar)
                # A page cannot pass itself off as another host in the title.
                self.double.script(f"document.title = '{PORTAL_HOST} — {TITLE}';",
                                   target="popup")
                spoofed = self.double.last_seq()
                self.double.script("KestravaDouble.record('titled', {});", target="popup")
                wait_for(lambda: self.double.events(spoofed, kind="titled"), 15)
                self.assertTrue(self.session.find_windows(popup_title(host)))
                self.close_popups()


if __name__ == "__main__":
    unittest.main()
