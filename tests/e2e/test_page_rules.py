"""The page rules in the real program and engine, judged from the portal's side: what its pages'
fields hold, what their jQuery is asked to do, which pages the browser requests."""

import time
import unittest

from portal_session import PortalSession, jquery_calls
from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, PORTAL_ROOT, USER, GuiSession, Program,
                     first_page, page_events, secret_service_pid, stopped, wait_for)

HOSTILE = 'tırnak" ters\\bölü\nsatır\u2028ayırıcı</script><script>alert(1)</script>ŞİĞÜÖÇ'


class LoginFill(PortalSession):
    def test_start_page_gets_user_name_then_password_then_the_sub_menu_hidden(self):
        events = self.settled_page(0, "/")
        calls = jquery_calls(events)
        fill = calls.index(("attr", "UserName", USER))
        self.assertEqual(calls[fill + 1], ("attr", "Password", PASSWORD))
        self.assertEqual(calls[fill + 2], ("hide", "mainPageSubMenu"))
        last = events[-1]
        self.assertEqual((last["user_name"], last["password"]), (USER, PASSWORD))
        self.assertFalse(last["sub_menu_visible"])

    def test_no_fill_on_other_addresses_of_the_start_page(self):
        for path in ("/?x=1", "/#giris", "/?UserName=x"):
            with self.subTest(path=path):
                since = self.go(f"https://{PORTAL_HOST}{path}")
                events = self.settled_page(since, path)
                self.assertNotIn("attr", [c[0] for c in jquery_calls(events)])
                self.assertIsNone(events[-1]["password"])

    def test_no_fill_on_a_start_page_answering_another_status_than_200(self):
        # From the start page itself: a 204 keeps the document on show, and the engine ends no
        # load for it, so nothing may fill that start page again.
        for status in (404, 201, 204, 299):
            with self.subTest(status=status):
                self.settled_page(self.go(PORTAL_ROOT), "/")
                self.double.mode(root_status=status)
                try:
                    since = self.go(PORTAL_ROOT)
                    requested = wait_for(lambda: self.double.requests(since, path="/"), 10,
                                         message="the start page's request")
                    # Past the load end of that answer: a marker page's, answered too.
                    marker = self.go(f"https://{PORTAL_HOST}/Page/marker-{status}")
                    self.settled_page(marker, f"/Page/marker-{status}")
                finally:
                    self.double.mode(root_status=200)
                self.assertEqual([r["status"] for r in requested], [status])
                fills = [e for e in self.double.events(since, kind="jquery")
                         if e["detail"]["call"] == "attr"]
                self.assertEqual(fills, [])

    def test_no_fill_on_the_start_page_of_another_host(self):
        since = self.go("https://elsewhere.test/")
        events = self.settled_page(since, "/", host="elsewhere.test")
        self.assertEqual([c for c in jquery_calls(events) if c[0] == "attr"], [])
        self.assertEqual({r["host"] for r in self.double.requests(since)}, {"elsewhere.test"})


class LateLogin(unittest.TestCase):
    def test_a_login_read_after_the_start_page_moved_by_push_state_fills_nothing(self):
        """The start page's load end asked for the fill at the start page's address; once the page
        has moved to another address of its own making (the history API), a late read fills
        nothing: the rules fill only a page at exactly that address, and the page could fill
        itself no sooner than the cashier."""
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session, USER, PASSWORD)
            double = session.double

            def hides_since(seq, page_id):
                return [e for e in double.events(seq, kind="jquery", page_id=page_id)
                        if e["detail"]["call"] == "hide"]
            with program:
                with stopped(secret_service_pid(session)):
                    program.window()
                    start = first_page(double, 0, "/")
                    wait_for(lambda: hides_since(start["seq"], start["page_id"]), 15,
                             message="the start page's load end answered")
                    since = double.last_seq()
                    double.script("history.pushState({}, '', '/?adim=2')")
                    wait_for(lambda: hides_since(since, start["page_id"]), 15,
                             message="the move answered")
                # The keyring answers again: the read arrives, and ends (its hide of the
                # sub-menu would follow a fill; a marker page proves the read has been answered).
                arrived = double.last_seq()
                time.sleep(3)
                marker = double.last_seq()
                double.next(f"https://{PORTAL_HOST}/Page/marker")
                first_page(double, marker, "/Page/marker")
                filled = [e for e in page_events(double, start["page_id"])
                          if e["seq"] > arrived and (e["password"] or e["user_name"])]
                self.assertEqual(filled, [])


class Redirects(PortalSession):
    def test_each_rule_sends_the_browser_to_the_payment_page(self):
        for url in (f"https://{PORTAL_HOST}/Admin/Home",
                    f"https://{PORTAL_HOST}/VPosTransaction/Index",
                    f"https://{PORTAL_HOST}/CurrentAccount/Detail?id=7",
                    f"https://{PORTAL_HOST}/CurrentAccount/Index?back=Admin/Home",
                    "https://elsewhere.test/Page/Admin/Home"):
            with self.subTest(url=url):
                self.assert_redirected(self.go(url))

    def test_the_login_button_leads_through_the_admin_home_to_the_payment_page(self):
        since = self.go(PORTAL_ROOT)
        self.settled_page(since, "/")
        self.double.click("LoginButton")
        first_page(self.double, since, "/Admin/Home")
        self.assert_redirected(since)

    def test_a_sub_frame_on_a_rule_sends_the_whole_browser(self):
        # Only the frame's address carries the rule's text, not the page's own.
        for frame, frame_host in (("admin-home", PORTAL_HOST),
                                  ("admin-home-elsewhere", "elsewhere.test")):
            with self.subTest(frame=frame):
                page = f"https://{PORTAL_HOST}/Framed/{frame}"
                self.assertNotIn("Admin/Home", page)
                since = self.go(page)
                first_page(self.double, since, "/Admin/Home", frame_host, top=False)
                self.assert_redirected(since)
                payment = first_page(self.double, since, PAYMENT_PATH)
                self.assertTrue(payment["top"])

    def test_a_sub_frame_of_the_payment_page_itself_does_not_reload_it(self):
        self.double.payment_frame("/Admin/Home")
        try:
            since = self.go(f"https://{PORTAL_HOST}{PAYMENT_PATH}")
            first_page(self.double, since, "/Admin/Home", top=False)
            # Well past the frame's load end: the page is still the one that loaded.
            marker = self.go(f"https://{PORTAL_HOST}/Page/marker")
            first_page(self.double, marker, "/Page/marker")
        finally:
            self.double.payment_frame(None)
        self.assertEqual(len(self.double.requests(since, path=PAYMENT_PATH)), 1)

    def test_addresses_outside_the_rules_stay(self):
        for host, path in ((PORTAL_HOST, "/admin/home"), (PORTAL_HOST, "/Page/vpostransaction"),
                           ("elsewhere.test", "/VPosTransaction/Index"),
                           ("elsewhere.test", "/CurrentAccount/Index")):
            with self.subTest(host=host, path=path):
                self.assert_stays(self.go(f"https://{host}{path}"), path, host)


class SubMenu(PortalSession):
    SHOW = "document.getElementById('mainPageSubMenu').style.display = 'block';"

    def visible_then_hidden(self, since, action):
        """Shows the sub-menu from the page, lets the page see it, then acts; True when the
        program hides it again."""
        self.double.script(self.SHOW)
        wait_for(lambda: [e for e in self.double.events(since, kind="change")
                          if e["sub_menu_visible"]], 10, message="sub-menu shown")
        seq = self.double.last_seq()
        action()
        wait_for(lambda: [e for e in self.double.events(seq, kind="change")
                          if e["sub_menu_visible"] is False], 10, message="sub-menu hidden")

    def test_hidden_after_start_and_on_every_load(self):
        self.assertFalse(self.settled_page(0, "/")[-1]["sub_menu_visible"])
        for path in ("/Page/a", PAYMENT_PATH):
            events = self.settled_page(self.go(f"https://{PORTAL_HOST}{path}"), path)
            self.assertFalse(events[-1]["sub_menu_visible"])

    def test_hidden_again_when_the_address_changes_without_a_load(self):
        since = self.go(f"https://{PORTAL_HOST}/Page/history")
        self.settled_page(since, "/Page/history")
        self.visible_then_hidden(
            since, lambda: self.double.script("history.pushState({}, '', '/Page/moved')"))
        self.assertEqual(self.double.requests(since, path="/Page/moved"), [])

    def test_hidden_again_when_the_browser_regains_focus(self):
        since = self.go(f"https://{PORTAL_HOST}/Page/focus")
        self.settled_page(since, "/Page/focus")

        def alert_takes_the_focus_and_gives_it_back():
            self.double.script("setTimeout(function () { alert('odak'); }, 50);")
            box = self.session.find_window("diyor ki", 10)
            self.session.xdotool("windowactivate", "--sync", box)
            self.session.xdotool("key", "Return")

        self.visible_then_hidden(since, alert_takes_the_focus_and_gives_it_back)


class WhileADialogIsOpen(PortalSession):
    def test_page_events_are_still_handled(self):
        wid = self.program.window()
        saved = self.program.credentials_file.read_bytes()
        # Ayarlar, then its first item, Kullanıcı Bilgileri, from the keyboard.
        self.session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
        self.session.xdotool("key", "Down", "Return")
        dialog = self.session.find_window("Kullanıcı Adı", 10)
        since = self.go(f"https://{PORTAL_HOST}/Admin/Home")
        self.assert_redirected(since)
        self.session.xdotool("windowactivate", "--sync", dialog)
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not self.session.find_windows("Kullanıcı Adı"), 10, message="closed")
        # Escape is Cancel: nothing saved.
        self.assertEqual(self.program.credentials_file.read_bytes(), saved)


class EmptyUserName(PortalSession):
    user_name, password = "", PASSWORD

    def test_only_the_password_is_filled(self):
        calls = jquery_calls(self.settled_page(0, "/"))
        self.assertEqual([c for c in calls if c[0] == "attr"], [("attr", "Password", PASSWORD)])


class HostilePassword(PortalSession):
    password = HOSTILE

    def test_is_set_verbatim_and_the_page_keeps_working(self):
        events = self.settled_page(0, "/")
        self.assertEqual(events[-1]["password"], HOSTILE)
        self.assertEqual(events[-1]["user_name"], USER)
        self.assertEqual([e for e in events if e["kind"] == "error"], [])
        beats = [e["detail"]["beats"] for e in events if e["kind"] == "heartbeat"]
        seq = self.double.last_seq()
        later = wait_for(lambda: [e["detail"]["beats"]
                                  for e in self.double.events(seq, kind="heartbeat")], 5)
        self.assertGreater(max(later), max(beats, default=0))


if __name__ == "__main__":
    unittest.main()
