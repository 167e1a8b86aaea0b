"""A page that asks before it is left: the program's own navigations are never held by it, the
cashier is asked in Turkish, and a page whose dialogs the cashier blocked can always be left.
Closing the main window asks the same question where the page asks to stay, once per close."""

import os
import signal
import time
import unittest
from pathlib import Path

from portal_session import DesktopSession, PortalSession
from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, TITLE, USER, Program,
                     first_page, page_events, popup_title, renderers, wait_for)

from accessible_tree import ACCESSIBILITY_ENV, window_widgets  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"
JS_DIALOG = "diyor ki"
LEAVE_BOX = "Sayfadan ayrılıyorsunuz"
LEAVE_TEXT = ("Bu sayfadan ayrılmak istiyor musunuz? Yaptığınız değişiklikler kaydedilmemiş"
              " olabilir.")
ASK_BEFORE_LEAVING = ("window.onbeforeunload = function (event) {"
                      " event.preventDefault(); event.returnValue = ''; };")
# The same handler, which also tells the portal each time the engine runs it.
ASK_AND_TELL = ("window.onbeforeunload = function (event) {"
                " KestravaDouble.record('beforeunload', {});"
                " event.preventDefault(); event.returnValue = ''; };")
ADD_ADMIN_FRAME = ("var frame = document.createElement('iframe'); frame.src = '/Admin/Home';"
                   " document.body.appendChild(frame);")


def page_reports(double, expression, target="main"):
    """The value of expression in the open page, as the page reports it: the entry of its report,
    which the page sends after every event it recorded before."""
    seq = double.last_seq()
    double.script(f"KestravaDouble.record('value', {{v: ({expression})}})", target)
    return wait_for(lambda: double.events(seq, kind="value"), 10)[0]


def process_state(pid):
    """The state letter of a process (T: stopped), or None once it is gone."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def continue_process(pid):
    try:
        os.kill(pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


def touch_the_page(session, wid, at=(400, 400)):
    """The engine asks only once the user has touched the page: a click below its links."""
    session.xdotool("windowactivate", "--sync", wid)
    session.xdotool("mousemove", "--window", wid, *at, "click", "1")


class LeavingAPage(PortalSession):
    def setUp(self):
        self.path = f"/Page/leave-{self._testMethodName}"
        self.page = self.settled_page(self.go(PORTAL + self.path), self.path)[0]
        self.double.script(ASK_BEFORE_LEAVING)
        touch_the_page(self.session, self.program.window())
        self.assertTrue(self.page_reports("navigator.userActivation.hasBeenActive"
                                          " && typeof window.onbeforeunload === 'function'"))

    def tearDown(self):
        for title in (LEAVE_BOX, JS_DIALOG):
            for wid in self.session.find_windows(title):
                self.session.xdotool("windowactivate", "--sync", wid)
                self.session.xdotool("key", "Escape")

    def page_reports(self, expression):
        return page_reports(self.double, expression)["detail"]["v"]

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


class ClosingTheWindow(DesktopSession):
    """Each test closes the program: one desktop and double for all, a program of its own each."""

    def setUp(self):
        self.start_program()

    def tearDown(self):
        self.program.stop()

    def start_program(self):
        """A program of its own (one runs at a time), on a portal page of its own."""
        if getattr(self, "program", None):
            self.program.stop()
        since = self.double.last_seq()
        self.program = Program(self.session, USER, PASSWORD, env=ACCESSIBILITY_ENV).start()
        self.wid = self.program.window()
        first_page(self.double, since, "/")
        self.path = f"/Page/close-{self._testMethodName}"
        since = self.double.last_seq()
        self.double.next(PORTAL + self.path)
        self.page = first_page(self.double, since, self.path)

    def asks_to_stay(self, touched=True, target="main"):
        """The page sets its leave handler (and is touched by the cashier)."""
        page, wid = (self.page, self.wid) if target == "main" else (self.popup_page, self.popup)
        self.double.script(ASK_AND_TELL, target)
        if touched:
            touch_the_page(self.session, wid, (400, 400) if target == "main" else (200, 200))
        report = page_reports(self.double, "[navigator.userActivation.hasBeenActive,"
                                           " typeof window.onbeforeunload]", target)
        self.assertEqual((report["page_id"], report["detail"]["v"]),
                         (page["page_id"], [touched, "function"]))

    def close_by_hand(self, wid=None):
        """Alt+F4 on the main window (or wid), as the cashier presses it."""
        self.session.xdotool("windowactivate", "--sync", wid or self.wid)
        self.session.xdotool("key", "alt+F4")

    def close_from_title_bar(self, box):
        """The window manager's close of the main window, while box is over it."""
        self.session.x_command(["wmctrl", "-i", "-c", str(self.wid)], check=True)
        # Fails, with nothing more to do, once the program has ended and taken box with it.
        self.session.x_command(["xdotool", "windowactivate", "--sync", str(box)])

    def question(self):
        """The leave question's box once it is open: its window and the texts of its labels."""
        box = self.session.find_window(LEAVE_BOX, 15)
        widgets = wait_for(lambda: window_widgets(self.program.process.pid, LEAVE_BOX), 15,
                           message="the accessible leave question")
        return box, [w.name for w in widgets if w.showing and w.role == "label" and w.name]

    def answer(self, box, key):
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("key", key)
        wait_for(lambda: box not in self.session.find_windows(LEAVE_BOX), 10,
                 message="the question answered")

    def exit_code(self):
        return self.program.process.wait(20)

    def leave_handler_runs(self, target="main"):
        """How often the engine ran the page's leave handler: the page's reports up to now."""
        page = self.page if target == "main" else self.popup_page
        report = page_reports(self.double, "true", target)
        self.assertEqual(report["page_id"], page["page_id"])
        return len(self.double.events(page["seq"], kind="beforeunload", page_id=page["page_id"]))

    def test_a_page_that_does_not_ask_to_stay_closes_at_once(self):
        cases = (("no handler", lambda: None),
                 ("handler on an untouched page", lambda: self.asks_to_stay(touched=False)),
                 ("handler on a touched page whose renderer hangs", self.asks_and_hangs),
                 ("handler on a touched page whose renderer died", self.asks_and_dies))
        for n, (case, prepare) in enumerate(cases):
            with self.subTest(case=case):
                if n:
                    self.start_program()
                prepare()
                self.close_by_hand()
                self.assertEqual(self.exit_code(), 0)
                self.assertEqual(self.session.find_windows(LEAVE_BOX), [])

    def asks_and_hangs(self):
        """A page that asks to stay, then its render process stops answering, as a hung one."""
        self.asks_to_stay()
        for pid in renderers(self.program):
            os.kill(pid, signal.SIGSTOP)
            self.addCleanup(continue_process, pid)
            wait_for(lambda: process_state(pid) == "T", 10, message="the renderer stopped")

    def asks_and_dies(self):
        """A page that asks to stay, then its render process is killed: nothing is left to ask."""
        self.asks_to_stay()
        for pid in renderers(self.program):
            os.kill(pid, signal.SIGKILL)

    def test_the_cashier_is_asked_in_turkish_and_kal_keeps_the_window_and_its_page(self):
        self.asks_to_stay()
        self.close_by_hand()
        box, texts = self.question()
        self.assertEqual(self.session.window_title(box), LEAVE_BOX)
        self.assertIn(LEAVE_TEXT, texts)
        self.assertIsNone(self.program.process.poll())
        self.answer(box, "Escape")
        # The same document, asked once for its one close, in a window that is still there.
        self.assertEqual(self.leave_handler_runs(), 1)
        self.assertIsNone(self.program.process.poll())
        self.assertEqual(self.double.events(self.page["seq"], kind="load", top=True), [])
        self.assertIn(self.wid, self.session.find_windows(TITLE))
        # The next close asks again.
        self.close_by_hand()
        self.answer(self.question()[0], "Escape")
        self.assertEqual(self.leave_handler_runs(), 2)
        self.assertIsNone(self.program.process.poll())

    def test_ayril_ends_the_program(self):
        self.asks_to_stay()
        self.close_by_hand()
        box, _ = self.question()
        self.answer(box, "Return")
        self.assertEqual(self.exit_code(), 0)

    def test_a_second_close_while_the_question_is_open_does_not_end_the_program(self):
        # The window manager gives the main window no focus under its box: a second Alt+F4
        # closes the active window, the question, which answers it as "Kal" does.
        cases = (("title bar's close of the main window", self.close_from_title_bar, [True]),
                 ("Alt+F4 again", lambda box: self.answer(box, "alt+F4"), []))
        for n, (case, second_close, question_open) in enumerate(cases):
            with self.subTest(case=case):
                if n:
                    self.start_program()
                self.asks_to_stay()
                self.close_by_hand()
                box, _ = self.question()
                second_close(box)
                # windowactivate waits for the window manager, which has then passed a close
                # of the main window on to the program before the answer below.
                self.assertEqual([wid == box for wid in self.session.find_windows(LEAVE_BOX)],
                                 question_open)
                if question_open:
                    self.answer(box, "Escape")
                self.assertEqual(self.leave_handler_runs(), 1)
                self.assertIsNone(self.program.process.poll())
                self.assertEqual(self.double.events(self.page["seq"], kind="load", top=True), [])

    def test_a_popup_that_asks_to_stay_asks_before_it_closes(self):
        since = self.double.last_seq()
        self.double.script("window.open('/Popup', '_blank', 'width=480,height=320');")
        self.popup_page = first_page(self.double, since, "/Popup")
        self.popup = self.session.find_window(popup_title(PORTAL_HOST), 15)
        self.asks_to_stay(target="popup")
        self.close_by_hand(self.popup)
        box, texts = self.question()
        self.assertIn(LEAVE_TEXT, texts)
        self.answer(box, "Escape")
        self.assertEqual(self.leave_handler_runs("popup"), 1)
        self.assertEqual(self.session.find_windows(popup_title(PORTAL_HOST)), [self.popup])
        # Asked again, "Ayrıl" closes the popup alone.
        self.close_by_hand(self.popup)
        self.answer(self.question()[0], "Return")
        wait_for(lambda: not self.session.find_windows(popup_title(PORTAL_HOST)), 10,
                 message="the popup closed")
        self.assertIsNone(self.program.process.poll())
        self.assertEqual([w for w in self.session.find_windows(TITLE)
                          if self.session.window_title(w) == TITLE], [self.wid])


if __name__ == "__main__":
    unittest.main()
