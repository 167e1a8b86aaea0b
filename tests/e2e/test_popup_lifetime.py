"""A popup that goes away under its print dialog or its file box, closed by its own page, by its
opener or by the death of its renderer: the box goes with it, the program lives on, and the
payment form in the main window keeps what the cashier typed. (A JavaScript box holds up its
opener's scripts and the engine's news of the popup's death until it is answered, so neither can
take the popup from under it.)"""

import os
import signal
import unittest

from program import (PASSWORD, PORTAL_HOST, TITLE, USER, GuiSession, Program, first_page, renderers,
                     wait_for)

PORTAL = f"https://{PORTAL_HOST}"
ELSEWHERE = "https://elsewhere.test"
# Any popup, whatever its host: the main window's title has no host before it.
POPUP_TITLE = f" — {TITLE}"
PRINT_DIALOG = "Yazdır"
JS_DIALOG = "diyor ki"
TYPED = {"Amount": "1250,75", "CardNumber": "5500000000000004"}


class PopupLifetime(unittest.TestCase):
    chromium_flags = ()

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True,
                                 chromium_flags=cls.chromium_flags).__enter__()
        cls.double = cls.session.double

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.program = None

    def start_program(self):
        """A program of its own for each case (one at a time: a second would only hand over to
        the first), on its start page."""
        if self.program:
            self.program.stop()
        since = self.double.last_seq()
        self.program = Program(self.session, USER, PASSWORD).start()
        self.addCleanup(self.program.stop)
        self.main_window = self.program.window()
        self.start_page = first_page(self.double, since, "/")
        self.form = None

    def assert_alive(self):
        if self.program.process.poll() is not None:
            lines = self.program.output.read_text(errors="replace").splitlines()
            self.fail(f"the program ended with {self.program.process.returncode}: "
                      + " | ".join(lines[-3:]))

    def payment_form_typed_into(self):
        """The main window on the payment form, with the cashier's own keystrokes in its fields;
        the form's load event."""
        since = self.double.last_seq()
        self.double.next(f"{PORTAL}/Payment/Form")
        form = first_page(self.double, since, "/Payment/Form")
        for field, text in TYPED.items():
            seq = self.double.last_seq()
            self.double.script(f"document.getElementById('{field}').select();")
            wait_for(lambda: self.double.events(seq, kind="script"), 10,
                     message="the field selected")
            self.session.xdotool("windowactivate", "--sync", self.main_window)
            self.session.xdotool("type", "--delay", "20", text)
        self.assertEqual(self.fields(form), TYPED)
        return form

    def fields(self, form):
        """What the form's fields hold, as its page reports it now."""
        since = self.double.last_seq()
        self.double.script("var a = document.getElementById('Amount'),"
                           " c = document.getElementById('CardNumber');"
                           " KestravaDouble.record('fields', {Amount: a ? a.value : null,"
                           " CardNumber: c ? c.value : null});")
        reported = wait_for(lambda: self.double.events(since, kind="fields"), 15,
                            message="the main page's answer")[0]
        self.assertEqual(reported["page_id"], form["page_id"], "the main page was loaded again")
        return reported["detail"]

    def open_popup(self, url):
        """The main page opens url in a window it keeps as window.kept; the popup's load."""
        since = self.double.last_seq()
        self.double.script(f"window.kept = window.open({url!r});")
        return wait_for(lambda: next((e for e in self.double.events(since, kind="load")
                                      if e["top"] and e["opener"]), None),
                        15, message=f"popup load of {url}")

    def in_popup(self, code):
        self.double.script(code, target="popup")

    def assert_program_lives_with_the_form_intact(self):
        wait_for(lambda: not self.session.find_windows(POPUP_TITLE), 15, message="popup gone")
        try:
            fields = self.fields(self.form)
        except TimeoutError:
            self.assert_alive()
            raise
        self.assertEqual(fields, TYPED)
        self.assert_alive()
        self.assertEqual(len(self.session.find_windows(TITLE)), 1)
        for title in (PRINT_DIALOG, JS_DIALOG):
            self.assertEqual(self.session.find_windows(title), [], f"{title!r} left open")

class UnderABox(PopupLifetime):
    def test_a_popup_that_closes_itself(self):
        self.start_program()
        self.form = self.payment_form_typed_into()
        self.open_popup(f"{PORTAL}/Popup")
        self.in_popup("window.print(); setTimeout(function () { window.close(); }, 2500);")
        self.session.find_window(PRINT_DIALOG, 15)
        self.assert_program_lives_with_the_form_intact()

    def test_the_opener_closes_a_popup_on_another_host(self):
        self.start_program()
        self.form = self.payment_form_typed_into()
        self.open_popup(f"{ELSEWHERE}/Popup")
        self.in_popup("setTimeout(function () { window.print(); }, 50);")
        self.session.find_window(PRINT_DIALOG, 15)
        self.double.script("window.kept.close();")
        self.assert_program_lives_with_the_form_intact()

    def test_the_opener_closes_a_popup_under_its_file_box(self):
        self.start_program()
        self.form = self.payment_form_typed_into()
        self.open_popup(f"{ELSEWHERE}/Popup")
        popup = self.session.find_window(POPUP_TITLE, 15)
        since = self.double.last_seq()
        self.in_popup("var f = document.createElement('input'); f.type = 'file';"
                      " f.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                      " document.body.appendChild(f); KestravaDouble.record('file-input', {});")
        wait_for(lambda: self.double.events(since, kind="file-input"), 15)
        before = set(self.session.find_windows(""))
        # A file box needs the user's own click.
        self.session.xdotool("windowactivate", "--sync", popup)
        self.session.xdotool("mousemove", "--window", popup, 200, 200, "click", "1")
        wait_for(lambda: set(self.session.find_windows("")) - before, 15, message="the file box")
        self.double.script("window.kept.close();")
        self.assert_program_lives_with_the_form_intact()
        self.assertEqual(set(self.session.find_windows("")) - before, set(), "file box left open")

    def test_the_main_page_closing_itself_is_ignored(self):
        self.start_program()
        # The first document of the window: the engine lets it close its own window.
        since = self.double.last_seq()
        self.double.script("window.close();")
        wait_for(lambda: self.double.events(since, kind="script"), 10)
        self.assertEqual(self.fields(self.start_page), {"Amount": None, "CardNumber": None})
        self.assertEqual(len(self.session.find_windows(TITLE)), 1)
        self.assert_alive()


class EachSiteInItsOwnRenderer(PopupLifetime):
    """By default the engine runs a popup in its opener's render process. With a process for
    each site (and no spare process, so that the popup's own one is the one that appears) the
    popup's renderer can die alone."""

    chromium_flags = ("--site-per-process", "--disable-features=SpareRendererForSitePerProcess")

    def test_a_popup_whose_renderer_dies_under_its_print_dialog(self):
        self.start_program()
        self.form = self.payment_form_typed_into()
        shared = set(renderers(self.program))
        popup = self.open_popup(f"{ELSEWHERE}/Popup")
        own = wait_for(lambda: set(renderers(self.program)) - shared, 10,
                       message="the popup's renderer")
        self.in_popup("setTimeout(function () { window.print(); }, 50);")
        self.session.find_window(PRINT_DIALOG, 15)
        since = self.double.last_seq()
        for pid in own:
            os.kill(pid, signal.SIGKILL)
        # The dialog of the document that died goes, and the popup's page comes back by itself.
        wait_for(lambda: not self.session.find_windows(PRINT_DIALOG), 15,
                 message="the dead document's print dialog closed")
        again = first_page(self.double, since, "/Popup", host="elsewhere.test", timeout=15)
        self.assertNotEqual(again["page_id"], popup["page_id"])
        self.double.script("window.kept.close();")
        self.assert_program_lives_with_the_form_intact()


if __name__ == "__main__":
    unittest.main()
