"""A page that asks before it is left: the program's own navigations are never held by it, the
cashier is asked in Turkish, and a page whose dialogs the cashier blocked can always be left."""

import time
import unittest

from portal_session import PortalSession
from program import PAYMENT_PATH, PORTAL_HOST, first_page, page_events, wait_for

PORTAL = f"https://{PORTAL_HOST}"
JS_DIALOG = "diyor ki"
LEAVE_BOX = "Sayfadan ayrılıyorsunuz"
ASK_BEFORE_LEAVING = ("window.onbeforeunload = function (event) {"
                      " event.preventDefault(); event.returnValue = ''; };")
ADD_ADMIN_FRAME = ("var frame = document.createElement('iframe'); frame.src = '/Admin/Home';"
                   " document.body.appendChild(frame);")


class LeavingAPage(PortalSession):
    def setUp(self):
        self.path = f"/Page/leave-{self._testMethodName}"
        self.page = self.settled_page(self.go(PORTAL + self.path), self.path)[0]
        self.double.script(ASK_BEFORE_LEAVING)
        # The engine asks only once the user has touched the page: a click below its links.
        wid = self.program.window()
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("mousemove", "--window", wid, 400, 400, "click", "1")
        self.assertTrue(self.page_reports("navigator.userActivation.hasBeenActive"
                                          " && typeof window.onbeforeunload === 'function'"))

    def tearDown(self):
        for title in (LEAVE_BOX, JS_DIALOG):
            for wid in self.session.find_windows(title):
                self.session.xdotool("windowactivate", "--sync", wid)
                self.session.xdotool("key", "Escape")

    def page_reports(self, expression):
        """The value of expression in the open page, as the page reports it."""
        seq = self.double.last_seq()
        self.double.script(f"KestravaDouble.record('value', {{v: ({expression})}})")
        return wait_for(lambda: self.double.events(seq, kind="value"), 10)[0]["detail"]["v"]

    def answer(self, title, *keys):
        box = self.session.find_window(title, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        for key in keys:
            self.session.xdotool("key", key)
        wait_for(lambda: box not in self.session.find_windows(title), 10, message="box closed")

    def block_the_pages_dialogs(self):
        """Three alerts in a row; on the third the cashier blocks the page's further dialogs."""
        self.double.script("setTimeout(function () { for (var i = 0; i < 5; ++i)"
                           " alert('döngü ' + i); KestravaDouble.record('alerts-done', {});"
                           " }, 50);")
        seq = self.double.last_seq()
        self.answer(JS_DIALOG, "Return")
        self.answer(JS_DIALOG, "Return")
        # Alt+E ticks "Bu sayfanın başka iletişim kutusu açmasını engelle".
        box = self.session.find_window(JS_DIALOG, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("key", "alt+e")
        time.sleep(0.3)
        self.answer(JS_DIALOG, "Return")
        wait_for(lambda: self.double.events(seq, kind="alerts-done"), 10, message="alerts done")
        self.assertEqual(self.session.find_windows(JS_DIALOG), [])

    def reload_by_hand(self):
        """F5 in the main window; returns the log position before."""
        seq = self.double.last_seq()
        self.session.xdotool("windowactivate", "--sync", self.program.window())
        self.session.xdotool("key", "F5")
        return seq

    def new_document_since(self, since):
        return first_page(self.double, since, self.path, timeout=15)

    def test_a_frame_on_the_admin_home_still_sends_the_browser_to_the_payment_page(self):
        since = self.double.last_seq()
        self.double.script(ADD_ADMIN_FRAME)
        self.assert_redirected(since)
        self.assertEqual(
            self.session.find_windows(LEAVE_BOX) + self.session.find_windows(JS_DIALOG), [])

    def test_f5_asks_in_turkish_and_kal_keeps_the_page(self):
        since = self.reload_by_hand()
        self.answer(LEAVE_BOX, "Escape")
        # Still the same document with its handler: F5 asks again; "Ayrıl" leaves.
        self.reload_by_hand()
        self.answer(LEAVE_BOX, "Return")
        again = self.new_document_since(since)
        self.assertNotEqual(again["page_id"], self.page["page_id"])
        self.assertEqual([e for e in self.double.events(since, kind="load", top=True)], [again])
        self.assertIn("pagehide", [e["kind"] for e in page_events(self.double,
                                                                     self.page["page_id"])])

    def test_a_blocked_page_is_left_without_a_box_and_its_next_document_may_ask_again(self):
        self.block_the_pages_dialogs()
        since = self.reload_by_hand()
        again = self.new_document_since(since)
        self.assertNotEqual(again["page_id"], self.page["page_id"])
        self.assertEqual(self.session.find_windows(LEAVE_BOX), [])
        # The block went with the old document.
        self.double.script("setTimeout(function () { alert('yeni belge'); }, 50);")
        self.answer(JS_DIALOG, "Return")

    def test_a_blocked_page_is_still_sent_to_the_payment_page(self):
        self.block_the_pages_dialogs()
        since = self.double.last_seq()
        self.double.script(ADD_ADMIN_FRAME)
        self.assert_redirected(since)
        self.assertEqual(first_page(self.double, since, PAYMENT_PATH)["top"], True)


if __name__ == "__main__":
    unittest.main()
