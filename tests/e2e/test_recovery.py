"""The page comes back by itself after an outage and after renderer deaths close together, on
the backoff of 1, 2, 4, 8, 16 and 30 s; a form is never sent twice, and its page stays for the
cashier when its answer never came; a refused certificate is never retried, and F5 reloads the
page by hand."""

import json
import os
import signal
import tempfile
import time
import unittest
from pathlib import Path

from program import (KNOWN_PASSWORD, PAYMENT_PATH, PORTAL_HOST, USER, GuiSession, Program,
                     first_page, page_events, program_on_the_start_page, renderers, wait_for)
from screen import click, dark_pixels, notice_button, wait_for_notice_button

BACKOFF = [1, 2, 4, 8, 16, 30]
OUTAGE = 10
# The portal refuses connections while it is down; through the program's relay the engine sees
# each try's connection reset.
REFUSED = -101
# How far a try may land from the time the schedule gives it: the page's own timer, the engine
# starting a new renderer, the double's poll.
SLACK = 1.0


def predicted_tries(failed_at, back_at):
    """The times of the tries after a load that failed at failed_at while the portal is down
    until back_at: the last one is the first try after back_at, which succeeds."""
    tries, at = [], failed_at
    for delay in BACKOFF + [30] * 20:
        at += delay
        tries.append(at)
        if at >= back_at:
            return tries
    raise AssertionError("the schedule never reaches back_at")


def main_frame_loads(net_log, url):
    """(start in CLOCK_MONOTONIC seconds, net error or None) of each main-frame request for url
    in the engine's net log, which may end mid-line when the program was stopped."""
    text = net_log.read_text()
    head, _, events = text.partition('"events": [')
    constants = json.loads(head.rstrip().rstrip(",") + "}")["constants"]["logEventTypes"]
    start, alive = constants["URL_REQUEST_START_JOB"], constants["REQUEST_ALIVE"]
    loads, errors = {}, {}
    for line in events.splitlines():
        try:
            event = json.loads(line.strip().rstrip(","))
        except ValueError:
            continue
        source, params = event["source"]["id"], event.get("params", {})
        if (event["type"] == start and event["phase"] == 1 and params.get("url") == url
                and params.get("request_type") == "main frame"):
            loads[source] = int(event["time"]) / 1000
        elif event["type"] == alive and event["phase"] == 2:
            errors[source] = params.get("net_error")
    return sorted((at, errors.get(source)) for source, at in loads.items())


def open_page(double, path):
    """The open page follows a link to path on the portal; the new page's load event."""
    since = double.last_seq()
    double.next(f"https://{PORTAL_HOST}{path}")
    return first_page(double, since, path)


def page_requests(double, since, *paths):
    return [r for r in double.requests(since) if r["path"] in paths]


class Recovery(unittest.TestCase):
    def test_an_outage_is_retried_on_the_backoff_and_the_page_comes_back_by_itself(self):
        with tempfile.TemporaryDirectory() as tmp:
            net_log = Path(tmp) / "net-log.json"
            rounds = []
            with GuiSession(portal_host=PORTAL_HOST, keyring=True,
                            chromium_flags=[f"--log-net-log={net_log}"]) as session:
                with Program(session, USER, KNOWN_PASSWORD) as program:
                    program.window()
                    double = session.double
                    first_page(double, 0, "/")
                    for round in (1, 2):
                        path = f"/Page/away{round}"
                        since = double.last_seq()
                        # The portal goes down; half a second later the page moves on by itself.
                        double.outage(OUTAGE, delay_ms=1000)
                        double.script(
                            f"setTimeout(function () {{ location.href = '{path}'; }}, 1500);")
                        double.wait_until_up(since, OUTAGE + 5)
                        load = first_page(double, since, path, timeout=40)
                        down, up = [o["t_mono"] for o in double.outages(since)]
                        rounds.append((path, down, up, load, page_requests(double, since, path)))
                    self.assertIsNone(program.process.poll())
                    # Ended, so that the engine writes its log out.
                    program.stop()

            for path, down, up, load, served in rounds:
                tries = main_frame_loads(net_log, f"https://{PORTAL_HOST}{path}")
                failed_at = tries[0][0]
                predicted = predicted_tries(failed_at, up)
                # The navigation that failed, then each try of the schedule: refused while the
                # portal was down, and the first after it served.
                self.assertEqual([error for _, error in tries],
                                 [REFUSED] * len(predicted) + [None], tries)
                for (at, _), expected in zip(tries[1:], predicted):
                    self.assertAlmostEqual(at, expected, delta=SLACK / 2)
                self.assertEqual(len(served), 1, served)
                self.assertGreater(load["t_mono"], up)
                print(f"outage {path}: down {up - down:.1f} s; {len(tries) - 1} tries at "
                      + ", ".join(f"+{at - failed_at:.1f}" for at, _ in tries[1:])
                      + " s (schedule: " + ", ".join(f"+{t - failed_at:.0f}" for t in predicted)
                      + f" s); page back {load['t_mono'] - up:.1f} s after the portal, "
                      f"{load['t_mono'] - failed_at:.1f} s after the failure")

    def test_renderer_deaths_3_s_apart_are_recovered_on_the_backoff(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            open_page(double, "/Page/kasa")

            since = double.last_seq()
            kills = []
            for n in range(3):
                victim = wait_for(lambda: renderers(program), 10, message="a renderer")[0]
                os.kill(victim, signal.SIGKILL)
                kills.append(time.monotonic())
                if n < 2:
                    time.sleep(3)
            last = double.last_seq()
            # Between tries the window says what is happening instead of staying blank.
            time.sleep(1)
            self.assertGreater(dark_pixels(session.screen_dump()), 50, "no notice on the page")

            start = first_page(double, last, "/", timeout=20)
            wait_for(lambda: [e for e in page_events(double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled again")
            time.sleep(5)
            tries = [(r["path"], r["t_mono"])
                     for r in page_requests(double, since, "/Page/kasa", "/")]
            # The page itself, then the start page twice, each after its delay from its death.
            self.assertEqual([path for path, _ in tries], ["/Page/kasa", "/", "/"], tries)
            for (_, at), killed, delay in zip(tries, kills, BACKOFF):
                self.assertGreaterEqual(at - killed, delay - 0.05)
                self.assertLess(at - killed, delay + SLACK)
            print("renderer deaths: tries at " + ", ".join(
                f"+{at - killed:.2f} s" for (_, at), killed in zip(tries, kills))
                + f" after each death; page back {start['t_mono'] - kills[-1]:.1f} s"
                " after the last")
            self.assertIsNone(program.process.poll())

    def test_a_payment_form_whose_submission_fails_reaches_the_portal_once_and_stays(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            since = double.last_seq()
            open_page(double, "/Payment/Form")
            # The portal receives the form and falls over before it answers.
            double.outage(OUTAGE, at_next_post=True)
            double.click("PayButton")
            double.wait_until_up(since, OUTAGE + 10)
            down, up = [o["t_mono"] for o in double.outages(since)]
            # The page stays, with the notice that the payment may have been received: past the
            # time when the backoff's try would have come, nothing has replaced it.
            button = wait_for_notice_button(session)
            time.sleep(max(0.0, predicted_tries(down, up)[-1] + SLACK + 2 - time.monotonic()))
            self.assertEqual([(r["method"], r["path"]) for r in
                              page_requests(double, since, "/Payment/Submit", PAYMENT_PATH)],
                             [("POST", "/Payment/Submit")])
            self.assertIsNotNone(notice_button(session.screen_dump()), "the notice went away")

            # The cashier opens the payment page, by a plain navigation.
            clicked = time.monotonic()
            click(session, button)
            payment = first_page(double, since, PAYMENT_PATH, timeout=10)
            time.sleep(2)
            posted = [r for r in double.requests(since) if r["path"] == "/Payment/Submit"]
            self.assertEqual(len(posted), 1, posted)
            self.assertEqual(posted[0]["method"], "POST")
            self.assertEqual([r["method"] for r in page_requests(double, since, PAYMENT_PATH)],
                             ["GET"])
            self.assertGreater(payment["t_mono"], clicked)
            print(f"form: 1 POST; the page stayed {clicked - down:.1f} s after the failure, "
                  f"until the cashier's click; payment page {payment['t_mono'] - clicked:.2f} s "
                  "after it")

    def fail_a_payment_pages_post_to_itself(self, session):
        """The main window's payment page sends a form to its own address, which fails; returns
        the notice's button, once the notice is laid out."""
        double = session.double
        double.fail_posts("reset", path=PAYMENT_PATH)
        since = double.last_seq()
        double.script("var form = document.createElement('form'); form.method = 'post';"
                      f" form.action = '{PAYMENT_PATH}'; document.body.appendChild(form);"
                      " form.submit();")
        wait_for_notice_button(session)

        def still():
            seen = notice_button(session.screen_dump())
            time.sleep(0.3)
            return seen if seen and seen == notice_button(session.screen_dump()) else None
        button = wait_for(still, 20, message="the notice's button in its place")
        # The form reached the portal once, and nothing else of that address did.
        sent = page_requests(double, since, PAYMENT_PATH)
        self.assertEqual([r["method"] for r in sent], ["POST"], sent)
        return button

    def test_a_payment_page_whose_post_to_itself_fails_opens_by_one_get_from_the_notice(self):
        # The failed form's address is the page the program opens, from the notice's button or
        # by a page rule (a popup on the admin home): the program's own load of it goes ahead,
        # once, without the question a reload of that page asks.
        for by in ("notice", "rule"):
            with self.subTest(by=by), program_on_the_start_page() as (session, program, _):
                double = session.double
                open_page(double, PAYMENT_PATH)
                if by == "rule":
                    since = double.last_seq()
                    double.script(f"window.open('https://{PORTAL_HOST}/Page/popup')")
                    first_page(double, since, "/Page/popup")
                button = self.fail_a_payment_pages_post_to_itself(session)
                opened = double.last_seq()
                if by == "notice":
                    click(session, button)
                else:
                    double.call("POST", "/__double/next",
                                {"url": f"https://{PORTAL_HOST}/Admin/Home", "target": "popup"})
                first_page(double, opened, PAYMENT_PATH, timeout=10)
                # Two pages later, a load held back and queued again would have come by now.
                for n in (1, 2):
                    open_page(double, f"/Page/after-{n}")
                self.assertEqual(
                    [r["method"] for r in page_requests(double, opened, PAYMENT_PATH)], ["GET"])
                self.assertIsNone(program.process.poll())

    def test_a_refused_certificate_is_never_retried(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True, portal_route="badcert") as session:
            with Program(session, USER, KNOWN_PASSWORD) as program:
                program.window()
                double = session.double
                first = wait_for(lambda: double.log(), 20, message="a handshake")[0]
                # Longer than the first three delays of the backoff together.
                time.sleep(sum(BACKOFF[:3]) + 3)
                handshakes = [e for e in double.log() if e["type"] == "handshake_failed"]
                self.assertTrue(handshakes)
                # What the engine itself tries for one navigation, all at once; nothing later.
                self.assertLess(handshakes[-1]["t_mono"] - first["t_mono"], BACKOFF[0] - 0.2,
                                handshakes)
                self.assertEqual(double.requests(), [])
                print(f"refused certificate: {len(handshakes)} handshakes, within "
                      f"{handshakes[-1]['t_mono'] - first['t_mono']:.2f} s")
                self.assertIsNone(program.process.poll())

    def test_f5_on_a_forms_answer_sends_nothing_again_and_opens_the_payment_page(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            open_page(double, "/Payment/Form")
            since = double.last_seq()
            double.click("PayButton")
            first_page(double, since, "/Payment/Submit")
            session.xdotool("windowactivate", "--sync", program.window())
            session.xdotool("key", "F5")
            first_page(double, since, PAYMENT_PATH, timeout=10)
            time.sleep(2)
            self.assertEqual([(r["method"], r["path"]) for r in
                              page_requests(double, since, "/Payment/Submit", PAYMENT_PATH)],
                             [("POST", "/Payment/Submit"), ("GET", PAYMENT_PATH)])

    def test_f5_reloads_the_page_also_while_its_renderer_is_dead(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            shown = open_page(double, "/Page/kasa")
            wid = program.window()
            session.xdotool("windowactivate", "--sync", wid)

            since = double.last_seq()
            session.xdotool("key", "F5")
            again = first_page(double, since, "/Page/kasa", timeout=10)
            self.assertNotEqual(again["page_id"], shown["page_id"])

            # Dead: F5 brings the page back before the first retry is due, and the retry is off.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            killed = time.monotonic()
            wait_for(lambda: not renderers(program), 5, interval=0.01, message="renderer gone")
            # Time for the program to hear of the death, well before its first retry.
            time.sleep(0.3)
            session.xdotool("key", "F5")
            first_page(double, since, "/Page/kasa", timeout=10)
            time.sleep(3)
            tries = page_requests(double, since, "/Page/kasa")
            self.assertEqual(len(tries), 1, tries)
            self.assertLess(tries[0]["t_mono"] - killed, BACKOFF[0] - 0.2)

    def test_a_popup_whose_renderer_died_comes_back_by_itself(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            open_page(double, "/Page/opener")
            since = double.last_seq()
            double.script(f"window.open('https://{PORTAL_HOST}/Page/popup')")
            shown = wait_for(lambda: next((e for e in double.events(since, kind="load",
                                                                    path="/Page/popup")
                                           if e["top"] and e["opener"]), None),
                             15, message="the popup's page")

            # The popup shares its opener's render process: both die, and each comes back.
            since = double.last_seq()
            for victim in wait_for(lambda: renderers(program), 10, message="a renderer"):
                os.kill(victim, signal.SIGKILL)
            again = wait_for(lambda: next((e for e in double.events(since, kind="load",
                                                                    path="/Page/popup")
                                           if e["top"]), None),
                             10, message="the popup's page loaded again")
            self.assertNotEqual(again["page_id"], shown["page_id"])
            first_page(double, since, "/Page/opener", timeout=10)

    def test_the_menu_works_while_the_page_is_dead(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            open_page(double, "/Page/kasa")
            saved = program.credentials_file.read_bytes()
            # Two deaths in a row: the page stays dead for 2 s before its next try.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            first_page(double, since, "/Page/kasa", timeout=10)
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            wait_for(lambda: not renderers(program), 5, interval=0.01, message="renderer gone")
            # Ayarlar, then Kullanıcı Bilgileri, before the next try brings a page back.
            wid = program.window()
            session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
            session.xdotool("key", "Down", "Return")
            dialog = session.find_window("Kullanıcı Adı", 10)
            self.assertEqual(page_requests(double, since, "/Page/kasa", "/"), [],
                             "a page came back before the menu was tried")
            session.xdotool("windowactivate", "--sync", dialog)
            session.xdotool("key", "Escape")
            wait_for(lambda: not session.find_windows("Kullanıcı Adı"), 10, message="closed")
            self.assertEqual(program.credentials_file.read_bytes(), saved)
            first_page(double, since, "/", timeout=10)


if __name__ == "__main__":
    unittest.main()
