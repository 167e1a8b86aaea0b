"""What the window tells the cashier while it heals a page: the time of the next try during an
outage, unchanged until that try (with a button to try now), that a payment whose page died may
have been received (and nothing is replaced until the cashier says so, F5 included), and that a
refused certificate is not retried (with a way back to the start page, whose press shows). Under
the outage and the certificate notices the engine's error page says nothing of its own, on the
screen or to a screen reader."""

import hashlib
import os
import signal
import time
import unittest

import gi

from program import (KNOWN_PASSWORD, PAYMENT_PATH, PORTAL_HOST, TITLE, USER, GuiSession, Program,
                     first_page, program_on_the_start_page, renderers, wait_for)
from accessible_tree import ACCESSIBILITY_ENV, showing  # noqa: E402 (found through program)
from screen import (NOTICE_BACKGROUND, click, colour_box, dark_pixels, notice_button,
                    wait_for_notice_button, xwd_pixels)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The engine's page in the accessibility tree too.
SCREEN_READER_ENV = dict(ACCESSIBILITY_ENV, QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY="1")

FORM_FAILED = "Ödeme gönderilirken bağlantı kesildi."
FORM_DIED = "Gönderilen ödemenin sayfası beklenmedik biçimde kapandı."
# Then whom to call: the About text's supplier.
ADVICE = (" Ödeme portala ulaşmış olabilir: yeniden denemeden önce arayıp ödemenin alınıp"
          " alınmadığını sorun: ")
RELOAD_QUESTION = "Sayfayı yeniliyorsunuz"
QUESTION = "\n\nÖdeme yeniden gönderilmez. Ödemeyi sorduysanız yeni bir sayfa açılsın mı?"
LEAVE = "Ödeme sayfasını aç"
STAY = "Bu sayfada kal"


def notice_area(xwd):
    """A digest of the notice's pixels, to tell whether what it says has changed."""
    box = colour_box(xwd, NOTICE_BACKGROUND, min_run=200)
    return area_digest(xwd, box) if box else None


def area_digest(xwd, box):
    """A digest of the pixels in box, found once: quicker than looking for the notice again."""
    data, _, _, step, bytes_per_line = xwd_pixels(xwd)
    return hashlib.sha256(b"".join(
        data[y * bytes_per_line + box[0] * step:y * bytes_per_line + box[2] * step]
        for y in range(box[1], box[3] + 1))).hexdigest()


def open_page(double, path):
    """The open page follows a link to path on the portal; the new page's load event."""
    since = double.last_seq()
    double.next(f"https://{PORTAL_HOST}{path}")
    return first_page(double, since, path)


def page_requests(double, since, *paths):
    return [(r["method"], r["path"]) for r in double.requests(since) if r["path"] in paths]


def visibility(double, target="main"):
    """document.visibilityState of the open page (or popup), as the page itself reports it."""
    since = double.last_seq()
    double.script("fetch('/Page/seen?' + document.visibilityState)", target=target)
    seen = wait_for(lambda: [r for r in double.requests(since)
                             if r["path"].startswith("/Page/seen?")], 15,
                    message="the page's visibility")
    return seen[0]["path"].split("?", 1)[1]


def labels(program, title):
    """The texts of the showing labels of the program's window with this title."""
    return [w.name for w in showing(program.process.pid, title, role="label") or [] if w.name]


def page_says(pid, title):
    """What the page in the window titled title says to a screen reader: its document's name
    and the names of the showing nodes in it (buttons as [name]), or None while the window or
    its document is not known."""
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()

    def find(accessible, role):
        if accessible.get_role_name() == role:
            return accessible
        for index in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(index)
            found = find(child, role) if child is not None else None
            if found is not None:
                return found
        return None

    def said(accessible, out):
        for index in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(index)
            if child is None:
                continue
            name = child.get_name() or ""
            if name and child.get_state_set().contains(Atspi.StateType.SHOWING):
                out.append(f"[{name}]" if child.get_role_name() == "push button" else name)
            said(child, out)
        return out

    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for number in range(application.get_child_count()):
            window = application.get_child_at_index(number)
            if window is not None and window.get_name() == title:
                document = find(window, "document web")
                return None if document is None else (document.get_name(), said(document, []))
    return None


def kill_renderers(program):
    for victim in wait_for(lambda: renderers(program), 10, message="a renderer"):
        os.kill(victim, signal.SIGKILL)


class RecoveryNotices(unittest.TestCase):
    def test_a_page_back_from_its_renderers_death_is_shown(self):
        """The page is hidden from the engine under the full notice after a renderer death;
        each way out of the notice shows it again."""

        def by_a_try(session, program, double):
            kill_renderers(program)

        def by_f5(session, program, double):
            session.xdotool("windowactivate", "--sync", program.window())
            kill_renderers(program)
            wait_for(lambda: not renderers(program), 5, interval=0.01, message="renderer gone")
            time.sleep(0.3)
            session.xdotool("key", "F5")

        def minimised_meanwhile(session, program, double):
            wid = program.window()
            kill_renderers(program)
            session.xdotool("windowminimize", "--sync", wid)
            # The first try, 1 s after the death, brings the page back while minimised.
            time.sleep(3)
            session.xdotool("windowactivate", "--sync", wid)

        def restored_under_the_notice(session, program, double):
            # Down: the notice is up until the first try, which fails; then "Şimdi dene".
            wid = program.window()
            since = double.last_seq()
            double.outage(4)
            kill_renderers(program)
            session.xdotool("windowminimize", "--sync", wid)
            session.xdotool("windowactivate", "--sync", wid)
            double.wait_until_up(since, 15)
            click(session, wait_for_notice_button(session, 15))

        for name, death in (("a try", by_a_try), ("F5", by_f5),
                            ("minimised meanwhile", minimised_meanwhile),
                            ("restored under the notice, then Şimdi dene",
                             restored_under_the_notice)):
            with self.subTest(name), program_on_the_start_page() as (session, program, _):
                double = session.double
                shown = open_page(double, "/Page/kasa")
                self.assertEqual(visibility(double), "visible")
                since = double.last_seq()
                death(session, program, double)
                again = first_page(double, since, "/Page/kasa", timeout=20)
                self.assertNotEqual(again["page_id"], shown["page_id"])
                self.assertEqual(visibility(double), "visible")

    def test_a_popup_back_from_its_renderers_death_is_shown(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            open_page(double, "/Page/opener")
            since = double.last_seq()
            double.script(f"window.open('https://{PORTAL_HOST}/Page/popup')")
            wait_for(lambda: double.events(since, kind="load", path="/Page/popup"), 15,
                     message="the popup's page")
            self.assertEqual(visibility(double, target="popup"), "visible")
            since = double.last_seq()
            kill_renderers(program)
            wait_for(lambda: double.events(since, kind="load", path="/Page/popup"), 15,
                     message="the popup's page loaded again")
            first_page(double, since, "/Page/opener", timeout=10)
            self.assertEqual(visibility(double, target="popup"), "visible")
            self.assertEqual(visibility(double), "visible")

    def test_a_payment_whose_page_died_stays_until_the_cashier_opens_the_payment_page(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            since = double.last_seq()
            double.next(f"https://{PORTAL_HOST}/Payment/Form")
            first_page(double, since, "/Payment/Form")
            since = double.last_seq()
            double.click("PayButton")
            first_page(double, since, "/Payment/Submit")

            killed_seq = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            killed = time.monotonic()
            button = wait_for_notice_button(session)
            # Well past the first tries of the backoff (1, 2 s): nothing replaced the page.
            time.sleep(max(0.0, killed + 5 - time.monotonic()))
            self.assertEqual(page_requests(double, killed_seq, "/Payment/Submit", PAYMENT_PATH), [])
            self.assertIsNotNone(notice_button(session.screen_dump()), "the notice went away")

            click(session, button)
            first_page(double, killed_seq, PAYMENT_PATH, timeout=10)
            wait_for(lambda: notice_button(session.screen_dump()) is None, 10,
                     message="the notice gone with the payment page")
            self.assertEqual(page_requests(double, since, "/Payment/Submit", PAYMENT_PATH),
                             [("POST", "/Payment/Submit"), ("GET", PAYMENT_PATH)])
            self.assertIsNone(program.process.poll())

    def test_f5_on_a_failed_payment_asks_and_leaves_only_on_a_yes(self):
        def reset(session, program, double):
            # The portal reads the form and falls over before it answers.
            since = double.last_seq()
            double.outage(2, at_next_post=True)
            double.click("PayButton")
            double.wait_until_up(since, 15)

        def died(session, program, double):
            since = double.last_seq()
            double.click("PayButton")
            first_page(double, since, "/Payment/Submit")
            kill_renderers(program)

        for (name, failure, first), leave in [(case, leave) for case in (
                ("the payment's connection reset", reset, FORM_FAILED),
                ("the payment's page died", died, FORM_DIED)) for leave in (False, True)]:
            with self.subTest(name, answer=LEAVE if leave else STAY), \
                    GuiSession(portal_host=PORTAL_HOST, keyring=True) as session, \
                    Program(session, USER, KNOWN_PASSWORD, env=ACCESSIBILITY_ENV) as program:
                double = session.double
                wid = program.window()
                first_page(double, 0, "/")
                open_page(double, "/Payment/Form")
                failure(session, program, double)
                wait_for_notice_button(session)

                since = double.last_seq()
                session.xdotool("windowactivate", "--sync", wid)
                session.xdotool("key", "F5")
                box = session.find_window(RELOAD_QUESTION, 10)
                question = wait_for(lambda: labels(program, RELOAD_QUESTION), 10,
                                    message="the question's text")
                # The notice's own text, then the question.
                self.assertEqual(len(question), 1, question)
                self.assertTrue(question[0].startswith(first + ADVICE), question)
                self.assertTrue(question[0].endswith(QUESTION), question)
                self.assertGreater(len(question[0]), len(first + ADVICE + QUESTION),
                                   "no one to call")
                buttons = wait_for(lambda: showing(program.process.pid, RELOAD_QUESTION,
                                                   role="push button"), 10)
                self.assertEqual(sorted(b.name for b in buttons), sorted([LEAVE, STAY]))
                if leave:
                    button = next(b for b in buttons if b.name == LEAVE)
                    session.xdotool("mousemove", *button.centre(), "click", "1")
                    first_page(double, since, PAYMENT_PATH, timeout=10)
                else:
                    session.xdotool("windowactivate", "--sync", box)
                    session.xdotool("key", "Escape")
                wait_for(lambda: not session.find_windows(RELOAD_QUESTION), 10,
                         message="the question closed")
                # Time for anything else the reload might still send.
                time.sleep(2)
                pages = [(r["method"], r["path"]) for r in double.requests(since)
                         if not r["path"].startswith("/js/")]
                if leave:
                    self.assertEqual(pages, [("GET", PAYMENT_PATH)])
                    self.assertIsNone(notice_button(session.screen_dump()), "the notice stayed")
                else:
                    self.assertEqual(pages, [])
                    self.assertIsNotNone(notice_button(session.screen_dump()),
                                         "the notice went away")
                self.assertIsNone(program.process.poll())

    def test_while_the_portal_is_down_a_notice_names_the_next_try_and_tries_now(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            since = double.last_seq()
            # The portal goes down for 10 s; half a second later the page moves on by itself:
            # tries 1, 3 and 7 s after that fail, the next is due 15 s after it.
            double.outage(10, delay_ms=1000)
            double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")
            wait_for(lambda: notice_area(session.screen_dump()), 15, message="the notice")
            box = colour_box(session.screen_dump(), NOTICE_BACKGROUND, min_run=200)
            # What the notice shows, seen again and again through the failed tries and into
            # the wait for the try due 15 s after the failure.
            seen = []
            until = time.monotonic() + 10
            while time.monotonic() < until:
                seen.append((time.monotonic(), area_digest(session.screen_dump(), box)))
            double.wait_until_up(since, 20)
            up = [o["t_mono"] for o in double.outages(since)][-1]
            self.assertEqual(page_requests(double, since, "/Page/away"), [])
            runs = []
            for at, digest in seen:
                if runs and runs[-1][2] == digest:
                    runs[-1][1] = at
                else:
                    runs.append([at, at, digest])
            spans = [f"{last - first:.1f} s" for first, last, _ in runs]
            # Unchanged between two tries: no countdown, nothing drawn while the page waits.
            self.assertGreaterEqual(max(last - first for first, last, _ in runs), 2.5, spans)
            # Each failed try plans the next, at a time of its own: the tries 3 and 7 s after
            # the failure changed what the notice says.
            self.assertGreaterEqual(len(runs), 3, spans)
            print("notice unchanged for " + ", ".join(spans))

            clicked = time.monotonic()
            click(session, wait_for_notice_button(session, 5))
            load = first_page(double, since, "/Page/away", timeout=10)
            served = double.requests(since, path="/Page/away")
            self.assertEqual(len(served), 1, served)
            # Sooner than the schedule's own next try, at least 15 s after the failure.
            self.assertLess(served[0]["t_mono"], up + 5 - 0.5)
            self.assertGreater(served[0]["t_mono"], clicked)
            wait_for(lambda: notice_button(session.screen_dump()) is None, 10,
                     message="the notice gone with the page")
            print(f"try now: page served {served[0]['t_mono'] - clicked:.2f} s after the click, "
                  f"{served[0]['t_mono'] - up:.1f} s after the portal came back; "
                  f"loaded {load['t_mono'] - clicked:.2f} s after the click")

    def test_each_notice_is_the_one_thing_the_window_says(self):
        def outage(session):
            double = session.double
            first_page(double, 0, "/")
            since = double.last_seq()
            # Down for longer than the case takes; the page moves on meanwhile.
            double.outage(30, delay_ms=1000)
            double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")
            wait_for(lambda: double.events(since, kind="script"), 10, message="script ran")

        def refused(session):
            pass

        for name, route, failure in (("outage", "double", outage),
                                     ("certificate", "badcert", refused)):
            with self.subTest(name), \
                    GuiSession(portal_host=PORTAL_HOST, keyring=True,
                               portal_route=route) as session, \
                    Program(session, USER, KNOWN_PASSWORD, env=SCREEN_READER_ENV) as program:
                program.window()
                failure(session)
                wait_for_notice_button(session, 20)
                # The engine's error page is the page (its document is named after the host),
                # and says nothing: no text, no Reload of its own.
                def error_page():
                    says = page_says(program.process.pid, TITLE)
                    return says if says and says[0] == PORTAL_HOST else None

                said = wait_for(error_page, 20, message="the error page in the accessibility tree")
                self.assertEqual(said[1], [], said)
                # On the screen, nothing below the notice: no text, no icon, no button.
                xwd = session.screen_dump()
                notice = colour_box(xwd, NOTICE_BACKGROUND, min_run=200)
                self.assertEqual(dark_pixels(xwd, top=notice[3] + 4), 0)
                self.assertIsNone(program.process.poll())

    def test_a_refused_certificate_says_so_and_offers_the_start_page(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True, portal_route="badcert") as session:
            with Program(session, USER, KNOWN_PASSWORD) as program:
                program.window()
                double = session.double
                def handshakes():
                    return [e for e in double.log() if e["type"] == "handshake_failed"]

                button = wait_for_notice_button(session)
                # Never retried by itself.
                seen = len(handshakes())
                time.sleep(3)
                self.assertEqual(len(handshakes()), seen)
                before = notice_area(session.screen_dump())
                clicked = time.monotonic()
                click(session, button)
                wait_for(lambda: [e for e in handshakes() if e["t_mono"] > clicked], 10,
                         message="the start page tried again")
                # Refused again: the notice says so, in other words than before (the window
                # test reads them), and still nothing reached the program.
                wait_for(lambda: notice_area(session.screen_dump()) not in (None, before), 10,
                         message="the notice changed by the press")
                wait_for_notice_button(session)
                self.assertEqual(double.requests(), [])
                self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main()
