"""Windows the portal opens, under the same page rules as the main window: judged from the
portal's side, by which window loads what and what each page is asked to do."""

import unittest

from portal_session import PortalSession, jquery_calls
from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, PORTAL_ROOT, USER, first_page,
                     page_events, popup_title, wait_for)

PORTAL = f"https://{PORTAL_HOST}"


class Popups(PortalSession):
    def setUp(self):
        # Each test starts from the main window alone, on a page of its own.
        self.close_popups()
        self.settled_page(self.go(f"{PORTAL}/Page/opener"), "/Page/opener")

    def close_popups(self):
        # The main window's title is the program's; a popup's names its page's host first.
        for wid in self.session.find_windows(popup_title(PORTAL_HOST)):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.session.find_windows(popup_title(PORTAL_HOST)), 10,
                 message="popups closed")

    def open_popup(self, url, target="main"):
        """The page of target opens url in a new window; returns the log position before."""
        seq = self.double.last_seq()
        self.double.script(f"window.open({url!r})", target=target)
        return seq

    def popup_page(self, since, path):
        """The load event of the popup document at path."""
        return wait_for(lambda: next((e for e in self.double.events(since, kind="load", path=path)
                                      if e["top"] and e["opener"]), None),
                        15, message=f"popup load of {path}")

    def assert_main_window_redirected(self, since):
        self.assert_redirected(since)
        payment = first_page(self.double, since, PAYMENT_PATH)
        self.assertFalse(payment["opener"], "the payment page must open in the main window")

    def assert_popup_kept(self, popup):
        """The popup's document is still there: it never left its page, nor was closed."""
        self.assertNotIn("pagehide", [e["kind"] for e in page_events(self.double,
                                                                     popup["page_id"])])
        self.assertTrue(self.session.find_windows(popup_title(PORTAL_HOST)))

    def test_a_popup_on_a_rule_sends_the_main_window_to_the_payment_page(self):
        for path in ("/Admin/Home", "/VPosTransaction/Index"):
            with self.subTest(path=path):
                since = self.open_popup(PORTAL + path)
                popup = self.popup_page(since, path)
                self.assert_main_window_redirected(since)
                self.assertEqual([e for e in self.double.events(since, kind="load",
                                                                path=PAYMENT_PATH)
                                  if e["opener"]], [])
                self.assert_popup_kept(popup)
                self.close_popups()

    def test_a_popup_that_moves_to_the_admin_home_later(self):
        since = self.open_popup(f"{PORTAL}/Popup")
        self.popup_page(since, "/Popup")
        moved = self.double.last_seq()
        self.double.call("POST", "/__double/next", {"url": f"{PORTAL}/Admin/Home",
                                                    "target": "popup"})
        self.popup_page(moved, "/Admin/Home")
        self.assert_main_window_redirected(moved)

    def test_a_popup_of_a_popup(self):
        since = self.open_popup(f"{PORTAL}/Popup")
        self.popup_page(since, "/Popup")
        second = self.open_popup(f"{PORTAL}/Admin/Home", target="popup")
        self.popup_page(second, "/Admin/Home")
        self.assert_main_window_redirected(second)

    def test_a_popup_load_hides_the_main_pages_sub_menu(self):
        since = self.double.last_seq()
        self.double.script("document.getElementById('mainPageSubMenu').style.display = 'block';")
        wait_for(lambda: [e for e in self.double.events(since, kind="change", path="/Page/opener")
                          if e["sub_menu_visible"]], 10, message="sub-menu shown")
        shown = self.double.last_seq()
        # Opened by the page's own timer, so that nothing but the popup moves.
        self.double.script(f"setTimeout(function () {{ window.open('{PORTAL}/Page/pop'); }}, 10);")
        self.popup_page(shown, "/Page/pop")
        wait_for(lambda: [e for e in self.double.events(shown, kind="change", path="/Page/opener")
                          if e["sub_menu_visible"] is False], 10, message="sub-menu hidden")

    def test_a_popups_sub_frame_on_the_admin_home_while_the_main_window_shows_the_payment_page(self):
        # Only a frame of the payment page itself is left alone, never a popup's.
        shown = self.go(f"{PORTAL}{PAYMENT_PATH}")
        first_page(self.double, shown, PAYMENT_PATH)
        since = self.open_popup(f"{PORTAL}/Framed/admin-home")
        self.popup_page(since, "/Framed/admin-home")
        first_page(self.double, since, "/Admin/Home", top=False)
        self.assert_main_window_redirected(since)

    def test_a_popup_on_the_start_page_fills_the_main_frame_only(self):
        # The main window shows the login form at an address that is not filled by itself.
        main = self.settled_page(self.go(f"{PORTAL}/?x=1"), "/?x=1")
        self.assertNotIn("attr", [c[0] for c in jquery_calls(main)])
        since = self.open_popup(PORTAL_ROOT)
        popup = self.popup_page(since, "/")
        main_page = main[0]["page_id"]

        def filled():
            calls = jquery_calls(page_events(self.double, main_page))
            return calls if ("attr", "Password", PASSWORD) in calls else None
        calls = wait_for(filled, 15, message="fill in the main window")
        self.assertIn(("attr", "UserName", USER), calls)
        popup_events = page_events(self.double, popup["page_id"])
        self.assertEqual([c for c in jquery_calls(popup_events) if c[0] == "attr"], [])
        self.assertIsNone(popup_events[-1]["password"])


if __name__ == "__main__":
    unittest.main()
