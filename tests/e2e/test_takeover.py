"""Pages of other sites that try to take the main window away from the portal: a popup holding it
as its opener, a sandboxed frame in a portal page, a popup or frame naming it as a target; by
addresses that make a request and by addresses that make none (about:blank, about:srcdoc, a blob,
data). The main window keeps the portal's page, which still answers, and nothing reaches the
address the attacker chose; a blank page the engine shows before the program hears of it gives
way to the portal's payment page at once. The engine's error page of a page of another host
still reloads that page. Addresses that pose as the portal (a look-alike host, user info, an IP
address, the portal's host with a trailing dot or on another port) are no portal: the bar names
what they are, and a page going full screen does not cover it. Counted at the double."""

import time
import urllib.parse
import unittest

from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, TITLE, USER, GuiSession, Program,
                     first_page, program_on_the_start_page, wait_for)

from accessible_tree import ACCESSIBILITY_ENV, BUTTON, alerts, window_widgets  # noqa: E402 (found through program)

PORTAL = f"https://{PORTAL_HOST}"
ELSEWHERE = "https://elsewhere.test"
FOREIGN = "Bu sayfa portala ait değil: "
SECURE = "Bağlantı güvenli"
# The portal's host with a Cyrillic "а" for a Latin "a": the same to the eye.
LOOK_ALIKE = PORTAL_HOST.replace("a", "\u0430", 1)
LOOK_ALIKE_ACE = LOOK_ALIKE.encode("idna").decode()
# The name a portal page gives its window, which other windows can aim at.
MAIN_NAME = "kasa"
BLOB = "URL.createObjectURL(new Blob(['<h1>Sahte</h1>'], {type: 'text/html'}))"
SANDBOX = "allow-scripts allow-top-navigation"
# The engine shows some addresses that make no request (about:blank, about:srcdoc) before the
# program hears of them: the main window leaves such a page at once for the portal's own.
BACK = "back"


def look_alikes(port):
    """(case, address, how the bar names it): addresses that look like the portal's and are not."""
    return (
        ("look-alike host", f"https://{LOOK_ALIKE}/Page/poser", LOOK_ALIKE_ACE),
        ("user info", f"https://{PORTAL_HOST}@evil.test/Page/poser", "evil.test"),
        ("IP address", f"https://127.0.0.1:{port}/Page/poser", f"127.0.0.1:{port}"),
        ("trailing dot", f"https://{PORTAL_HOST}./Page/poser", f"{PORTAL_HOST}."),
        ("another port", f"https://{PORTAL_HOST}:8443/Page/poser", f"{PORTAL_HOST}:8443"),
    )


def popup_attacks(port):
    """(case, what the popup on another host runs, the path its target would load or BACK)."""
    cases = [
        ("opener to about:blank", "opener.location = 'about:blank';", BACK),
        ("opener to about:blank#x", "opener.location = 'about:blank#x';", BACK),
        ("opener to about:srcdoc", "opener.location = 'about:srcdoc';", BACK),
        ("opener to a blob", f"opener.location = {BLOB};", None),
        ("opener to data", "opener.location = 'data:text/html,<h1>Sahte</h1>';", None),
        ("opener to another host", "opener.location = 'https://evil.test/Page/fake';",
         "/Page/fake"),
        ("window.name to another host", f"window.open('https://evil.test/Page/fake', "
                                        f"'{MAIN_NAME}');", "/Page/fake"),
        ("window.name to about:blank", f"window.open('about:blank', '{MAIN_NAME}');", BACK),
        ("form target", "var f = document.createElement('form'); f.method = 'get';"
                        f" f.target = '{MAIN_NAME}'; f.action = 'https://evil.test/Page/fake';"
                        " document.body.appendChild(f); f.submit();", "/Page/fake"),
    ]
    cases += [(f"opener to the {name}", f"opener.location = {url!r};",
               urllib.parse.urlsplit(url).path) for name, url, _ in look_alikes(port)]
    return cases


FRAME_ATTACKS = (
    # (case, what a sandboxed frame on another host runs by itself, the path it would load)
    ("top to its own host", "top.location = 'https://elsewhere.test/Page/fake';", "/Page/fake"),
    ("top to about:blank", "top.location = 'about:blank';", BACK),
    ("top to a blob", f"top.location = {BLOB};", None),
    ("window.name to its own host", f"window.open('https://elsewhere.test/Page/fake', "
                                    f"'{MAIN_NAME}');", "/Page/fake"),
)


class Takeover(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            port = cls.double.port
            # The posers' hosts lead to the double too; the IP address is reached as it is.
            extra = [f"MAP {LOOK_ALIKE_ACE}:443 127.0.0.1:{port}",
                     f"MAP {PORTAL_HOST}.:443 127.0.0.1:{port}",
                     f"MAP {PORTAL_HOST}:8443 127.0.0.1:{port}", "EXCLUDE 127.0.0.1"]
            rules = ", ".join(extra + [cls.session.host_rules()])
            # The last rules given are the ones the engine and the relay follow.
            flags = cls.session.env["QTWEBENGINE_CHROMIUM_FLAGS"]
            cls.env = dict(ACCESSIBILITY_ENV,
                           QTWEBENGINE_CHROMIUM_FLAGS=f'{flags} --host-resolver-rules="{rules}"')
            cls.program = None
            cls.start_program()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def start_program(cls):
        if cls.program:
            cls.program.stop()
        # Nothing queued for the old program's pages is left for the new one's.
        cls.double.reset()
        cls.program = Program(cls.session, USER, PASSWORD, env=cls.env).start()
        cls.program.window()
        first_page(cls.double, 0, "/")

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.session.close()

    # --- what the cashier sees

    def windows(self):
        listed = self.session.x_command(["xdotool", "search", "--onlyvisible", "--pid",
                                         str(self.program.process.pid)]).stdout.split()
        return [int(w) for w in listed]

    def popups(self):
        return [w for w in self.windows() if w != self.program.window()]

    def close_popups(self):
        for wid in self.popups():
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])
        wait_for(lambda: not self.popups(), 10, message="popups closed")

    def bar(self):
        """The showing labels of the main window's bar: [host label, security label], or []."""
        widgets = wait_for(lambda: window_widgets(self.program.process.pid, TITLE), 15,
                           message="the accessible main window")
        labels = [w for w in widgets if w.showing and w.role == "label"]
        at = next((i for i, label in enumerate(labels) if label.name.startswith(FOREIGN)), None)
        return [] if at is None else [labels[at].name, labels[at + 1].name]

    def press(self, text):
        def shown():
            widgets = window_widgets(self.program.process.pid, TITLE) or []
            return [w for w in widgets if w.showing and w.role == "push button" and w.name == text]
        button = wait_for(shown, 15, message=f"the button {text!r}")[0]
        self.session.xdotool("mousemove", *button.centre(), "click", "1")

    # --- the portal's side

    def portal_page(self, path):
        """The main window opens a page of the portal: its first event (a frame the page holds
        may keep its load event back)."""
        since = self.double.last_seq()
        self.double.next(PORTAL + path)
        where = urllib.parse.urlsplit(path).path
        return wait_for(lambda: next((e for e in self.double.events(since,
                                                                    kind="domcontentloaded",
                                                                    host=PORTAL_HOST, top=True)
                                      if urllib.parse.urlsplit(e["path"]).path == where), None),
                        20, message=f"load of {path}")

    def recorded(self, kind, target="main"):
        seq = self.double.last_seq()
        self.double.script(f"KestravaDouble.record({kind!r}, {{}});", target=target)
        return wait_for(lambda: self.double.events(seq, kind=kind), 15,
                        message=f"{kind!r} from the {target} window")[0]

    def assert_main_window_kept(self, page, since, path):
        """The main window still shows page (its document answers), nothing was asked of path
        (when the attack had one), and no bar is up; or, for BACK, the payment page came back in
        its place, once."""
        if path == BACK:
            page = first_page(self.double, since, PAYMENT_PATH)
        here = self.recorded("still-here")
        self.assertEqual((here["host"], here["page_id"]), (PORTAL_HOST, page["page_id"]))
        main_loads = [(e["host"], e["path"])
                      for e in self.double.events(since, kind="load", top=True) if not e["opener"]]
        self.assertEqual(main_loads, [(PORTAL_HOST, PAYMENT_PATH)] if path == BACK else [])
        if path and path != BACK:
            self.assertEqual([(r["host"], r["path"]) for r in self.double.requests(since)
                              if r["path"].startswith(path)], [])
        self.assertEqual(self.bar(), [])

    def recover(self):
        """After a case that took the main window, a fresh program for the next."""
        try:
            self.recorded("alive")
            self.close_popups()
        except Exception:
            type(self).start_program()

    # --- the cases

    def test_a_popup_on_another_host_cannot_move_the_main_window_anywhere_but_the_portal(self):
        for name, attack, path in popup_attacks(self.double.port):
            with self.subTest(attack=name):
                try:
                    page = self.portal_page("/Page/opener")
                    self.double.script(f"window.name = '{MAIN_NAME}';")
                    opened = self.double.last_seq()
                    self.double.script(f"window.open('{ELSEWHERE}/Page/pop');")
                    popup = first_page(self.double, opened, "/Page/pop", host="elsewhere.test")
                    self.assertTrue(popup["opener"])
                    since = self.double.last_seq()
                    # Recorded after the attack has had its time: whatever it does is done.
                    self.double.script(attack + " setTimeout(function () {"
                                       " KestravaDouble.record('attacked', {}); }, 500);",
                                       target="popup")
                    wait_for(lambda: self.double.events(since, kind="attacked",
                                                        page_id=popup["page_id"]), 15,
                             message="the attack made")
                    self.assert_main_window_kept(page, since, path)
                finally:
                    self.recover()

    def test_a_sandboxed_frame_on_another_host_cannot_move_the_main_window(self):
        for name, attack, path in FRAME_ATTACKS:
            with self.subTest(attack=name):
                try:
                    # The frame's page runs the attack by itself, then asks for a mark that
                    # says it is done.
                    mark = f"/Page/attacked-{len(name)}-{abs(hash(name))}"
                    code = (attack + " setTimeout(function () { new Image().src ="
                            f" '{mark}'; }}, 500);")
                    frame = f"{ELSEWHERE}/Script?" + urllib.parse.urlencode({"run": code})
                    query = urllib.parse.urlencode({"src": frame, "sandbox": SANDBOX})
                    self.portal_page("/Page/opener")
                    self.double.script(f"window.name = '{MAIN_NAME}';")
                    self.recorded("named")
                    since = self.double.last_seq()
                    page = self.portal_page(f"/Frame?{query}")
                    # A frame whose page went with the attack never marks it.
                    if path != BACK:
                        wait_for(lambda: self.double.requests(since, host="elsewhere.test",
                                                              path=mark), 15,
                                 message="the frame's attack made")
                    self.assert_main_window_kept(page, since, path)
                finally:
                    self.recover()

    def test_an_address_posing_as_the_portal_shows_the_bar_naming_its_real_host(self):
        for name, url, shown in look_alikes(self.double.port):
            with self.subTest(address=name):
                self.portal_page("/Page/kasa")
                since = self.double.last_seq()
                self.double.next(url)
                # Counted by its request: a page under an address with user info cannot report.
                wait_for(lambda: self.double.requests(since, path="/Page/poser"), 15,
                         message=f"the request of {url}")
                wait_for(lambda: self.bar() == [FOREIGN + shown, SECURE], 15,
                         message=f"the bar naming {shown}")
                back = self.double.last_seq()
                self.press("Ödeme sayfasına dön")
                first_page(self.double, back, "/Payment/AuthenticatedPayment")
                wait_for(lambda: self.bar() == [], 15, message="the bar gone")

    def test_a_page_going_full_screen_does_not_cover_the_bar(self):
        self.portal_page("/Page/kasa")
        since = self.double.last_seq()
        self.double.next(f"{ELSEWHERE}/Page/full")
        page = first_page(self.double, since, "/Page/full", host="elsewhere.test")
        wait_for(lambda: self.bar() == [FOREIGN + "elsewhere.test", SECURE], 15,
                 message="the bar")
        # A click of the cashier's gives the page the right to ask.
        self.double.script(
            "document.addEventListener('click', function () {"
            " document.documentElement.requestFullscreen().then("
            " function () { KestravaDouble.record('fullscreen', {granted: true}); },"
            " function () { KestravaDouble.record('fullscreen', {granted: false}); }); });")
        self.recorded("listening")
        wid = self.program.window()
        self.session.xdotool("mousemove", "--window", wid, 400, 300, "click", "1")
        answer = wait_for(lambda: self.double.events(since, kind="fullscreen",
                                                     page_id=page["page_id"]), 15,
                          message="the page's full-screen request answered")
        self.assertEqual([e["detail"]["granted"] for e in answer], [False])
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.session.window_state(wid))
        self.assertEqual(self.bar(), [FOREIGN + "elsewhere.test", SECURE])


class ErrorPage(unittest.TestCase):
    """A page of another host that failed to load is tried again as the cashier asks: the
    outage notice's button takes the window back to that page, once (the engine's own error page
    and its Reload are covered by the notice)."""

    def test_the_outage_notices_button_loads_the_page_of_another_host_that_failed(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            with Program(session, USER, PASSWORD, env=ACCESSIBILITY_ENV) as program:
                program.window()
                double = session.double
                first_page(double, 0, "/")
                # The page moves on by itself a moment after the double has gone away.
                since = double.last_seq()
                double.script(f"setTimeout(function () {{ location.href = '{ELSEWHERE}/Page/down';"
                              " }, 1500);")
                wait_for(lambda: double.events(since, kind="script"), 10, message="script ran")
                double.stop()
                button = wait_for(lambda: next(
                    (widget for alert in alerts(program.process.pid) or []
                     for widget in alert.children
                     if widget.role == BUTTON and widget.name == "Şimdi dene" and widget.showing),
                    None), 20, message="the outage notice's button")
                # The recovery's own tries come 1, 3 and 7 s after the failure, the next at 15 s:
                # the double comes back in that gap, long before the recovery would try again.
                time.sleep(8)
                double.start()
                since = double.last_seq()
                button.press()
                first_page(double, since, "/Page/down", host="elsewhere.test")
                self.assertEqual(len(double.requests(since, host="elsewhere.test",
                                                     path="/Page/down")), 1)


if __name__ == "__main__":
    unittest.main()
