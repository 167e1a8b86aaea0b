"""While a window's page loads, the window says so: a thin line with the load's progress across
the top of the page and, over a page still blank, a text that it is loading; all gone once the
page is there. Read as a screen reader reads it (AT-SPI) all through the wait, and counted
against what the portal saw: one document for each load."""

import time
import unittest
import urllib.parse

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, TITLE, USER, GuiSession,  # noqa: E402
                     Program, wait_for)
from accessible_tree import ACCESSIBILITY_ENV  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"
PORTAL_TEXT = "Portal yükleniyor…"
PAGE_TEXT = "Sayfa yükleniyor…"
# A text over the page is a label, or an alert where the program tells a screen reader of it.
TEXT_ROLES = ("label", "alert")
# Taken once the sign has gone, each a full reading of the window: a sign that comes back (a
# second load, a late timer) shows in one of them.
READINGS_AFTER = 8


def is_popup(name):
    return name.endswith(f" — {TITLE}")


def is_main(name):
    return name == TITLE


def _windows(pid, which):
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        return [window for window in (application.get_child_at_index(i)
                                      for i in range(application.get_child_count()))
                if window is not None and which(window.get_name() or "")]
    return []


def _showing(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SHOWING)


def _collect(accessible, lines, labels):
    # The page's own content is the engine's: not read.
    role = accessible.get_role_name()
    if role == "document web":
        return
    if role == "progress bar" and _showing(accessible):
        lines.append(Atspi.Value.get_current_value(accessible))
    if role in TEXT_ROLES and _showing(accessible) and accessible.get_name():
        labels.append(accessible.get_name())
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            _collect(child, lines, labels)


def reading(pid, which):
    """What the window shows of the sign: (values of the showing progress lines, texts of the
    showing labels), or None while no such window is known."""
    lines, labels = [], []
    try:
        windows = _windows(pid, which)
        if not windows:
            return None
        _collect(windows[0], lines, labels)
    except GLib.Error:
        # The program's tree changed under the walk (it has just registered, a window went).
        return None
    return lines, labels


class Readings:
    """The sign's readings of one window, from the request of a load to after its end."""

    def __init__(self, pid, which, text):
        self.pid, self.which, self.text = pid, which, text
        self.taken = []

    def take(self):
        now = reading(self.pid, self.which)
        if now is not None:
            self.taken.append((time.monotonic(), bool(now[0]), self.text in now[1], now[0]))
        return now

    def until(self, done):
        while not done():
            self.take()
        return self

    def after_the_end(self):
        """Readings until the sign has gone, then READINGS_AFTER more."""
        wait_for(lambda: (now := self.take()) is not None and not now[0]
                 and self.text not in now[1], 15, interval=0, message="the sign gone")
        for _ in range(READINGS_AFTER):
            self.take()
        return self

    def states(self):
        """The run of distinct states, in order: "line", "line+text", "text" or "none"."""
        names = ["line+text" if line and text else "line" if line else "text" if text else "none"
                 for _, line, text, _ in self.taken]
        states = [name for i, name in enumerate(names) if i == 0 or names[i - 1] != name]
        # The line and the text go together; a reading walks one, then the other, and may see
        # one of them as it goes.
        for at in range(len(states) - 2, 0, -1):
            if (states[at - 1], states[at + 1]) == ("line+text", "none") and \
                    states[at] in ("line", "text"):
                del states[at]
        return states

    def states_since_the_line(self):
        states = self.states()
        return states[states.index("line"):] if "line" in states else states

    def values(self):
        return [value for _, _, _, values in self.taken for value in values]

    def first_after(self, moment):
        return next(r for r in self.taken if r[0] >= moment)


def one_load(double, since, path, host=PORTAL_HOST):
    """The requests for path since since, and the top-level documents loaded from them."""
    requests = [r for r in double.requests(since, host=host) if r["path"] == path]
    loads = double.events(since, kind="load", path=path, host=host, top=True)
    return len(requests), len({load["page_id"] for load in loads})


def keep_pages_still(double, still=True):
    """Pages loaded from now on post nothing once loaded. A page's post while a slow answer is
    awaited makes the relay end that quiet connection, and the load is tried again."""
    double.call("POST", "/__double/driver", {"polls": not still})


def script_page(code):
    """A page of the portal that runs code as its own script while it loads."""
    return f"{PORTAL}/Script?run={urllib.parse.quote(code)}"


class LoadingSign(unittest.TestCase):
    def test_a_slow_start_page_shows_the_line_then_the_text_until_it_is_there(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            double = session.double
            double.mode(root_delay_ms=9000)
            with Program(session, USER, PASSWORD, env=ACCESSIBILITY_ENV) as program:
                # The pointer over the page.
                session.xdotool("mousemove", "--window", program.window(), 600, 500)
                signs = Readings(program.process.pid, is_main, PORTAL_TEXT)
                request = wait_for(lambda: double.requests(0, path="/"), 20,
                                   message="the start page asked for")[0]
                signs.until(lambda: double.events(0, kind="load", path="/", top=True))
                loaded = double.events(0, kind="load", path="/", top=True)[0]
                signs.after_the_end()

                # Nothing before the line (the first moments of the load), then the line, the text
                # with it, and nothing again.
                self.assertEqual(signs.states_since_the_line(), ["line", "line+text", "none"])
                # 3.5 s into the 9 s wait the window says that the portal is coming (the double's
                # clock is this machine's monotonic one).
                at, line, text, _ = signs.first_after(request["t_mono"] + 3.5)
                self.assertTrue(line and text)
                self.assertLess(at, loaded["t_mono"])
                self.assertTrue(all(0 <= value <= 100 for value in signs.values()))
                self.assertEqual(one_load(double, 0, "/"), (1, 1))

    def test_a_slow_next_page_shows_the_line_over_the_page_it_leaves(self):
        def follow_a_link(double):
            path = "/Page/slow-link?delay_ms=5000"
            since = double.last_seq()
            double.next(script_page(f"setTimeout(function () {{ location.href = '{path}'; }},"
                                    " 1500);"))
            wait_for(lambda: [e for e in double.events(since, kind="load", top=True)
                              if e["path"].startswith("/Script?")], 10,
                     message="the page with the link")
            # The slow page itself takes commands again.
            keep_pages_still(double, False)
            return path

        def log_in(double):
            # The admin home's rule opens the payment page, by its own address. Last: that page
            # keeps still.
            double.call("POST", "/__double/payment-delay", {"ms": 5000})
            double.click("LoginButton")
            return PAYMENT_PATH

        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            double = session.double
            with Program(session, USER, PASSWORD, env=ACCESSIBILITY_ENV) as program:
                pid = program.process.pid
                for name, leave in (("a link the page follows", follow_a_link),
                                    ("Giriş Yap, to a slow payment page", log_in)):
                    with self.subTest(name):
                        keep_pages_still(double, False)
                        since = double.last_seq()
                        double.next(f"{PORTAL}/")
                        wait_for(lambda: double.events(since, kind="load", path="/", top=True),
                                 20, message="the start page")
                        Readings(pid, is_main, PORTAL_TEXT).after_the_end()
                        keep_pages_still(double)
                        since = double.last_seq()
                        signs = Readings(pid, is_main, PORTAL_TEXT)
                        path = leave(double)
                        signs.until(lambda: double.events(since, kind="load", path=path,
                                                          top=True))
                        signs.after_the_end()
                        # The old page stays, under the line; no text covers it.
                        self.assertEqual(signs.states()[-2:], ["line", "none"])
                        self.assertNotIn("line+text", signs.states())
                        self.assertEqual(one_load(double, since, path), (1, 1))

    def test_a_slow_popup_shows_the_line_then_the_text_until_it_is_there(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            double = session.double
            with Program(session, USER, PASSWORD, env=ACCESSIBILITY_ENV) as program:
                pid = program.process.pid
                wait_for(lambda: double.events(0, kind="load", path="/", top=True), 20)
                keep_pages_still(double)
                path = "/Page/slow-popup?delay_ms=6000"
                since = double.last_seq()
                double.next(script_page(f"window.open('{path}');"))
                wait_for(lambda: reading(pid, is_popup), 15, message="the popup")
                signs = Readings(pid, is_popup, PAGE_TEXT)
                signs.until(lambda: double.events(since, kind="load", path=path, top=True))
                signs.after_the_end()
                self.assertEqual(signs.states_since_the_line(), ["line", "line+text", "none"])
                self.assertEqual(one_load(double, since, path), (1, 1))


if __name__ == "__main__":
    unittest.main()
