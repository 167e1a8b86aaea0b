"""One click on a payment form's button reaches the portal once, even when the connection it
goes on is reset or closed after the portal has read it: counted at the portal's side, with
several other kept-alive connections to the portal idle beside it, with a portal that speaks
HTTP/1.1 and with one that offers HTTP/2 (the program speaks HTTP/1.1 with both: over HTTP/2 the
engine carried every load on one connection and sent the form again there too); for a form in
the main window, in a popup, and in the main window sending itself to a new window
(target="_blank").

The click is a real one (xdotool), on the place in the window where the page itself says its
button is. Each case runs on a fresh desktop, double and program.

KESTRAVA_NET_LOG=DIR writes the engine's net log of each case to DIR/<case>.json
(--log-net-log with --net-log-capture-mode=Everything) and prints how often the engine restarted
the form's POST, and any request, after a connection error in it.
"""

import json
import os
import time
import unittest
from pathlib import Path

from program import PORTAL_HOST, first_page, popup_title, program_on_the_start_page, wait_for

PORTAL = f"https://{PORTAL_HOST}"
SUBMIT = "/Payment/Submit"
# The form's own loads, answered late at the same time: over HTTP/1.1 a connection each, left
# idle and kept alive while the form waits.
IDLE_LOADS = 4
FORM = f"/Payment/Form?idle={IDLE_LOADS}"
# Long enough after the first copy for any copy the engine sends after it.
SETTLE_SECONDS = 3
RESTART_EVENT = "HTTP_TRANSACTION_RESTART_AFTER_ERROR"


def open_in_main_window(double, form=FORM):
    since = double.last_seq()
    double.next(PORTAL + form)
    return first_page(double, since, form)


def open_for_a_new_window(double):
    """The form in the main window, its answer for a window of its own (target="_blank")."""
    return open_in_main_window(double, FORM + "&target=_blank")


def open_in_popup(double):
    since = double.last_seq()
    double.next(f"{PORTAL}/Page/opener")
    first_page(double, since, "/Page/opener")
    since = double.last_seq()
    double.script(f"window.open({PORTAL + FORM!r})")
    form = first_page(double, since, FORM)
    assert form["opener"], "the form must be in a popup"
    return form


def main_window(session, program):
    return program.window()


def popup_window(session, program):
    return session.find_window(popup_title(PORTAL_HOST))


# Where the form is: how it is opened, and its window.
# "new-window": a form in the main window that sends itself to a new window.
WINDOWS = {
    "main": (open_in_main_window, main_window),
    "popup": (open_in_popup, popup_window),
    "new-window": (open_for_a_new_window, main_window),
}


def click_pay_button(session, double, since, wid):
    """A real click on the form's pay button, where the page said it is (after its idle loads):
    the page's view fills the window below whatever bars are above it. Returns the log's
    position just before it."""
    seen = wait_for(lambda: [r for r in double.requests(since)
                             if r["path"].startswith("/Page/button?")], 15,
                    message="where the pay button is")[0]
    x, y, inner_height = (float(v) for v in seen["path"].split("?", 1)[1].split(","))
    height = session.window_geometry(wid)[3]
    session.xdotool("windowactivate", "--sync", wid)
    clicked = double.last_seq()
    session.xdotool("mousemove", "--window", wid, int(x), int(height - inner_height + y),
                    "click", "1")
    return clicked


def open_at(log, seq, host=PORTAL_HOST):
    """The browser's connections to host (named in its TLS handshake) open at seq."""
    opened = {e["connection"] for e in log if e["type"] == "connection" and e["seq"] <= seq
              and e["state"] == "open" and e["server_name"] == host}
    closed = {e["connection"] for e in log if e["type"] == "connection" and e["seq"] <= seq
              and e["state"] == "closed"}
    return opened - closed


def restarts_in_net_log(path):
    """How often the engine restarted a request after a connection error, by the net log's
    HTTP_TRANSACTION_RESTART_AFTER_ERROR events: (the form's POSTs, every request). A log that
    the program's end cut short is read up to its last whole event."""
    text = Path(path).read_text(encoding="utf-8", errors="replace")
    head, _, lines = text.partition('"events": [')
    types = json.loads(head + '"events": []}')["constants"]["logEventTypes"]
    events = []
    for line in lines.splitlines():
        try:
            events.append(json.loads(line.strip().rstrip(",")))
        except ValueError:
            continue
    forms = {e["source"]["id"] for e in events
             if e["type"] == types["URL_REQUEST_START_JOB"]
             and e.get("params", {}).get("method") == "POST"
             and e["params"].get("url") == PORTAL + SUBMIT}
    restarts = [e["source"]["id"] for e in events if e["type"] == types[RESTART_EVENT]]
    return len([r for r in restarts if r in forms]), len(restarts)


class OneClick(unittest.TestCase):
    def test_one_click_reaches_the_portal_once(self):
        net_log_dir = os.environ.get("KESTRAVA_NET_LOG")
        for window in WINDOWS:
            for how in ("reset", "close"):
                for protocol in ("http/1.1", "h2"):
                    with self.subTest(window=window, how=how, protocol=protocol):
                        name = f"{window}-{how}-{protocol.replace('/', '')}"
                        flags = []
                        if net_log_dir:
                            net_log = Path(net_log_dir) / f"{name}.json"
                            flags = [f"--log-net-log={net_log}",
                                     "--net-log-capture-mode=Everything"]
                        try:
                            self.check_one_click(window, how, protocol, name, flags)
                        finally:
                            if net_log_dir:
                                form, every = restarts_in_net_log(net_log)
                                print(f"{name}: {RESTART_EVENT}: {form} of the form's POST, "
                                      f"{every} in all", flush=True)

    def check_one_click(self, window, how, protocol, name, flags):
        # The case needs kept-alive connections beside the form's at the click; a page's own
        # record sent in the idle wait can end them first (the relay's doing, as for any POST),
        # and then the case is set up once more. The form reaches the portal once every time.
        for _ in range(3):
            if self.one_click(window, how, protocol, name, flags) >= 3:
                return
        self.fail("fewer than 3 kept-alive connections at the click, three times")

    def one_click(self, window, how, protocol, name, flags):
        """Clicks the form once; the number of connections open at the click."""
        with program_on_the_start_page(portal_h2=protocol == "h2", chromium_flags=flags) as (
                session, program, _):
            double = session.double
            double.fail_posts(how)
            open_form, window_of = WINDOWS[window]
            before = double.last_seq()
            open_form(double)
            wait_for(lambda: len([r for r in double.requests(before)
                                  if r["path"].startswith("/Payment/Idle")]) >= IDLE_LOADS, 15,
                     message="the form's idle loads")
            # Answered, then idle for a while, as while a cashier types.
            time.sleep(1.5)
            clicked = click_pay_button(session, double, before, window_of(session, program))
            wait_for(lambda: double.requests(clicked, method="POST", path=SUBMIT), 15,
                     message="the form's POST")
            time.sleep(SETTLE_SECONDS)
            log = double.log()
            posts = [r for r in log if r["type"] == "request" and r["method"] == "POST"
                     and r["path"] == SUBMIT]
            # Open when the cashier clicks, before the program can do anything about them.
            connections = open_at(log, clicked)
            protocols = {e["protocol"] for e in log if e["type"] == "connection"
                         and e.get("server_name") == PORTAL_HOST}
            print(f"{name}: {len(posts)} POST(s) on connections "
                  f"{[p['connection'] for p in posts]}, {len(connections)} open at the click",
                  flush=True)
            self.assertTrue(all(p["failure"] == how for p in posts))
            self.assertEqual(len(posts), 1, f"the form reached the portal {len(posts)} times")
            # The portal may offer HTTP/2; the program speaks HTTP/1.1 with it, one request a
            # connection at a time (the program as it was took HTTP/2 where offered).
            self.assertEqual(protocols, {"http/1.1"})
            return len(connections)


if __name__ == "__main__":
    unittest.main()
