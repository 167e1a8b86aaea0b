"""What a cashier with a screen reader finds, read through AT-SPI as a screen reader reads it:
the portal's start page inside the engine's document (its heading, E-posta, Şifre, Giriş Yap),
every notice of the program as an alert with its text and its button, announced once each time
it comes up or says something new, a notice's button pressed through AT-SPI, and a popup as a
window with its title."""

import os
import signal
import unittest
from contextlib import nullcontext

from program import (KNOWN_PASSWORD, PORTAL_HOST, TITLE, USER, GuiSession, Program, first_page,
                     popup_title, renderers, secret_service_pid, stopped, wait_for)
from accessible_tree import (ACCESSIBILITY_ENV, ALERT, BUTTON, Announcements,  # noqa: E402
                             alerts, desktop_accessibility, document_widgets, windows)

# The notices' own words, as far as they are the same in every run.
WAITING = "Portala ulaşılamıyor. Program "
WAITING_WHOLE = (r"^Portala ulaşılamıyor\. Program \d\d:\d\d:\d\d'(da|de|ta|te) "
                 r"kendiliğinden yeniden deneyecek\.$")
TRY_NOW = "Şimdi dene"
CERTIFICATE = "Portalın kimliği doğrulanamadı, bu yüzden sayfa açılmadı."
BACK_TO_START = "Başlangıç sayfasına dön"
TRIED_AGAIN = "Program portala "
STILL_NOT_VERIFIED = "yeniden bağlanmayı denedi, ama portalın kimliği yine doğrulanamadı, bu yüzden sayfa açılmadı."
FORM_FAILED = "Ödeme gönderilirken bağlantı kesildi."
FORM_DIED = "Gönderilen ödemenin sayfası beklenmedik biçimde kapandı."
PAYMENT_PAGE = "Ödeme sayfasını aç"
RELOADING = "Sayfa yeniden yükleniyor…"
HELD_BACK = "Yeni pencere açılmadı: aynı anda en çok 5 pencere açık olabilir."
SAVING = "Kullanıcı bilgileri kaydediliyor…"


def open_page(double, path):
    since = double.last_seq()
    double.next(f"https://{PORTAL_HOST}{path}")
    return first_page(double, since, path)


def kill_renderers(program):
    for victim in wait_for(lambda: renderers(program), 10, message="a renderer"):
        os.kill(victim, signal.SIGKILL)


def portal_down(session, program):
    # Down a second from now; meanwhile the page moves on by itself, and its tries fail.
    session.double.outage(10, delay_ms=1000)
    session.double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")


def payment_connection_reset(session, program):
    # The portal reads the form and falls over before it answers.
    double = session.double
    open_page(double, "/Payment/Form")
    since = double.last_seq()
    double.outage(2, at_next_post=True)
    double.click("PayButton")
    double.wait_until_up(since, 15)


def payment_page_died(session, program):
    double = session.double
    open_page(double, "/Payment/Form")
    since = double.last_seq()
    double.click("PayButton")
    first_page(double, since, "/Payment/Submit")
    kill_renderers(program)


def renderer_died(session, program):
    # The page answers late, so that its reload keeps the cover up long enough to be read.
    open_page(session.double, "/Page/kasa?delay_ms=8000")
    kill_renderers(program)


def popups_past_the_cap(session, program):
    double = session.double
    for n in range(5):
        double.script(f"window.open('/Page/w{n}')")
    wait_for(lambda: len(session.find_windows(popup_title(PORTAL_HOST))) == 5, 20,
             message="5 popups open")
    double.script("window.open('/Page/held')")


def save_while_the_keyring_hangs(session, program):
    # Ayarlar, Kullanıcı Bilgileri (pressed through AT-SPI, the item would not answer until its
    # dialogs close), then both entries.
    wid = program.window()
    session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
    session.xdotool("key", "Down", "Return")
    for caption, text in (("Kullanıcı Adı", "yeni@firma.example"), ("Şifre", "yeni-sifre")):
        dialog = session.find_window(caption, 10)
        session.xdotool("windowactivate", "--sync", dialog)
        session.xdotool("type", text)
        session.xdotool("key", "Return")
        wait_for(lambda: dialog not in session.find_windows(caption), 10,
                 message=f"{caption} closed")


class ScreenReader(unittest.TestCase):
    def announcements(self):
        heard = Announcements()
        self.addCleanup(heard.close)
        return heard

    def test_the_start_page_is_read_inside_the_engines_document(self):
        # Qt's accessibility on by the program's environment, or by the desktop's word that a
        # screen reader runs, as on a cashier's desktop.
        for name, env, desktop in (("Qt told to", ACCESSIBILITY_ENV, False),
                                   ("a screen reader on the desktop", {}, True)):
            with self.subTest(name), GuiSession(portal_host=PORTAL_HOST, keyring=True) as session, \
                    (desktop_accessibility(session.env) if desktop else nullcontext()), \
                    Program(session, USER, KNOWN_PASSWORD, env=env) as program:
                program.window()
                first_page(session.double, 0, "/")
                page = wait_for(lambda: (lambda found: found and any(
                    w.role == BUTTON for w in found) and found)(
                        document_widgets(program.process.pid, TITLE)), 20,
                    message="the start page in the engine's document")
                read = [(w.role, w.name) for w in page if w.showing]
                for wanted in (("heading", "Giriş"), ("text", "E-posta"),
                               ("password text", "Şifre"), (BUTTON, "Giriş Yap")):
                    self.assertIn(wanted, read)

    def test_each_notice_is_an_alert_with_its_text_and_button_announced_once(self):
        # name, the double's route, what brings the notice up, its text's start, its button.
        cases = (
            ("the portal down", "double", portal_down, WAITING, TRY_NOW),
            ("a refused certificate", "badcert", None, CERTIFICATE, BACK_TO_START),
            ("a payment's connection reset", "double", payment_connection_reset, FORM_FAILED,
             PAYMENT_PAGE),
            ("a payment's page died", "double", payment_page_died, FORM_DIED, PAYMENT_PAGE),
            ("a page's renderer died", "double", renderer_died, RELOADING, None),
            ("a popup past the cap", "double", popups_past_the_cap, HELD_BACK, None),
            ("a save while the keyring hangs", "double", save_while_the_keyring_hangs, SAVING,
             None),
        )
        for name, route, bring_up, text, button in cases:
            saving = bring_up is save_while_the_keyring_hangs
            with self.subTest(name), \
                    GuiSession(portal_host=PORTAL_HOST, keyring=True,
                               portal_route=route) as session, \
                    self.announcements() as heard, \
                    Program(session, *(() if saving else (USER, KNOWN_PASSWORD)),
                            env=ACCESSIBILITY_ENV) as program:
                pid = program.process.pid
                program.window()
                if route == "double":
                    first_page(session.double, 0, "/")
                if saving:
                    # No login read at the start: the save is the first to ask for the key.
                    with stopped(secret_service_pid(session)):
                        bring_up(session, program)
                        alert = self.assert_alert(pid, heard, text, button)
                else:
                    if bring_up:
                        bring_up(session, program)
                    alert = self.assert_alert(pid, heard, text, button)
                print(f"{name}: {alert.name!r}, {[(w.role, w.name) for w in alert.children]}")

    def assert_alert(self, pid, heard, text, button):
        """The showing alert whose text starts with text, with its button (or none), announced
        exactly once with that text."""
        alert = wait_for(lambda: next((a for a in alerts(pid) or []
                                       if a.showing and a.name.startswith(text)), None), 20,
                         message=f"an alert {text!r}")
        buttons = [w.name for w in alert.children if w.role == BUTTON and w.showing]
        self.assertEqual(buttons, [button] if button else [])
        wait_for(lambda: alert.name in heard.heard(ALERT), 10, message="the alert announced")
        # The program has answered a read of its tree since: whatever it announced with the
        # alert has arrived by now.
        alerts(pid)
        self.assertEqual(heard.heard(ALERT).count(alert.name), 1, heard.heard(ALERT))
        return alert

    def test_a_notice_that_says_something_new_is_announced_again(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session, \
                self.announcements() as heard, \
                Program(session, USER, KNOWN_PASSWORD, env=ACCESSIBILITY_ENV) as program:
            program.window()
            first_page(session.double, 0, "/")
            portal_down(session, program)
            # Each failed try names the time of the next: tries 1 and 3 s after the failure.
            said = wait_for(lambda: (lambda waiting: len(set(waiting)) >= 2 and waiting)(
                [n for n in heard.heard(ALERT) if n.startswith(WAITING)]), 20,
                message="the waiting notice announced with two times")
            alerts(program.process.pid)
            said = [n for n in heard.heard(ALERT) if n.startswith(WAITING)]
            self.assertEqual(len(said), len(set(said)), said)
            # Each as a whole, word for word: the clock time with its suffix, and the rest.
            for notice in said:
                self.assertRegex(notice, WAITING_WHOLE)

    def test_a_notices_button_pressed_through_the_screen_reader_does_its_work(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True, portal_route="badcert") as session, \
                self.announcements() as heard, \
                Program(session, USER, KNOWN_PASSWORD, env=ACCESSIBILITY_ENV) as program:
            pid = program.process.pid
            double = session.double

            def handshakes():
                return [e for e in double.log() if e["type"] == "handshake_failed"]

            alert = wait_for(lambda: next((a for a in alerts(pid) or []
                                           if a.showing and a.name.startswith(CERTIFICATE)),
                                          None), 20, message="the certificate's alert")
            wait_for(lambda: heard.heard(ALERT), 10, message="the alert announced")
            before = len(handshakes())
            button = next(w for w in alert.children if w.role == BUTTON and w.name == BACK_TO_START)
            self.assertTrue(button.press())
            # The start page is tried once more, refused again, and the notice says so: the
            # new words are announced once.
            wait_for(lambda: len(handshakes()) > before, 10, message="the start page tried again")
            wait_for(lambda: len(heard.heard(ALERT)) >= 2, 15, message="the alert announced again")
            alerts(pid)
            said = heard.heard(ALERT)
            self.assertEqual(len(said), 2, said)
            self.assertEqual(said[0], alert.name)
            self.assertTrue(said[1].startswith(TRIED_AGAIN), said[1])
            self.assertIn(STILL_NOT_VERIFIED, said[1])
            self.assertEqual(double.requests(), [])

    def test_a_popup_is_a_window_with_its_title(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session, \
                Program(session, USER, KNOWN_PASSWORD, env=ACCESSIBILITY_ENV) as program:
            program.window()
            double = session.double
            first_page(double, 0, "/")
            since = double.last_seq()
            double.script(f"window.open('https://{PORTAL_HOST}/Page/popup')")
            first_page(double, since, "/Page/popup")
            title = popup_title(PORTAL_HOST)
            popup = wait_for(lambda: next((w for w in windows(program.process.pid) or []
                                           if w.name == title), None), 15,
                             message="the popup known to AT-SPI")
            self.assertEqual(popup.role, "frame")
            self.assertTrue(popup.showing)
            main = next(w for w in windows(program.process.pid) if w.name == TITLE)
            self.assertEqual(main.role, "frame")


if __name__ == "__main__":
    unittest.main()
