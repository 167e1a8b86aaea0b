"""A sub-frame on a blocked address sends the browser to the payment page every time: also as the
first document after its render process died, in the main window and in popups; and once, also
when it is answered late; a frame redirected off such an address sends it nowhere."""

import os
import signal
import time
import unittest
import urllib.parse

from portal_session import PortalSession
from program import PAYMENT_PATH, PORTAL_HOST, TITLE, first_page, renderers, wait_for

PORTAL = f"https://{PORTAL_HOST}"
# Kill cycles per window; more by hand: KESTRAVA_FRAME_CYCLES=30.
CYCLES = int(os.environ.get("KESTRAVA_FRAME_CYCLES", "5"))
# A renderer that dies this soon after the recovery's reload counts as dying again, and the
# recovery then waits longer each time: the next kill comes later than that.
QUIET = 10.5
# How the frame comes: with the page that holds it (on another host, on the portal), or added
# later to the page on show by its own script.
FRAMES = (("/Framed/admin-home-elsewhere", "elsewhere.test"), ("/Framed/admin-home", PORTAL_HOST),
          (None, PORTAL_HOST))
ADD_FRAME = ("var frame = document.createElement('iframe'); frame.src = '/Admin/Home';"
             " document.body.appendChild(frame);")


def framed(src):
    """The portal's page with one frame on src, whose own address does not carry src's text."""
    return f"{PORTAL}/Frame?src={urllib.parse.quote(src, safe='')}"


class FramesAfterRendererDeaths(PortalSession):
    def tearDown(self):
        for wid in self.session.find_windows(f" — {TITLE}"):
            self.session.x_command(["wmctrl", "-i", "-c", str(wid)])

    def kill_and_wait_for_the_page(self, target):
        """Kills every render process; returns once the page of target (the main window or its
        popup) has loaded again in a new one."""
        old = wait_for(lambda: renderers(self.program), 10, message="a renderer")
        since = self.double.last_seq()
        for victim in old:
            os.kill(victim, signal.SIGKILL)
        wait_for(lambda: [e for e in self.double.events(since, kind="load", top=True)
                          if e["opener"] == (target == "popup")], 20,
                 message=f"the {target} page back after the kill")
        return time.monotonic()

    def frame_redirects(self, page, frame_host, target):
        """The page of target moves to page, whose only sub-frame is on the admin home, or (page
        None) adds such a frame: whether the main window then requests the payment page."""
        since = self.double.last_seq()
        command = {"url": f"{PORTAL}{page}"} if page else {"script": ADD_FRAME}
        self.double.call("POST", "/__double/next", dict(command, target=target))
        # The frame has loaded and run its load event.
        first_page(self.double, since, "/Admin/Home", frame_host, top=False)
        try:
            wait_for(lambda: self.double.requests(since, path=PAYMENT_PATH, host=PORTAL_HOST),
                     8, message="request for the payment page")
        except TimeoutError:
            return False
        first_page(self.double, since, PAYMENT_PATH)
        return True

    def run_cycles(self, target):
        missed = []
        back = 0.0
        for n in range(CYCLES):
            # A page of its own, not the payment page (whose own frames are left alone), comes
            # back after the kill.
            since = self.double.last_seq()
            self.double.call("POST", "/__double/next",
                             {"url": f"{PORTAL}/Page/cycle-{n}", "target": target})
            first_page(self.double, since, f"/Page/cycle-{n}")
            time.sleep(max(0.0, back + QUIET - time.monotonic()))
            back = self.kill_and_wait_for_the_page(target)
            page, host = FRAMES[n % len(FRAMES)]
            if not self.frame_redirects(page, host, target):
                missed.append((n, page or "added"))
                # Leaves the frame's page, so that the next cycle starts alike.
                since = self.go(f"{PORTAL}{PAYMENT_PATH}")
                first_page(self.double, since, PAYMENT_PATH)
        print(f"{target}: the first sub-frame after a renderer death missed {len(missed)} "
              f"of {CYCLES}", flush=True)
        return missed

    def test_in_the_main_window(self):
        self.assertEqual(self.run_cycles("main"), [])
        self.assertIsNone(self.program.process.poll())

    def test_in_a_popup(self):
        since = self.go(f"{PORTAL}{PAYMENT_PATH}")
        first_page(self.double, since, PAYMENT_PATH)
        since = self.double.last_seq()
        self.double.script(f"window.open('{PORTAL}/Page/popup')")
        wait_for(lambda: [e for e in self.double.events(since, kind="load", path="/Page/popup")
                          if e["opener"]], 15, message="the popup")
        self.assertEqual(self.run_cycles("popup"), [])
        self.assertIsNone(self.program.process.poll())


class FramesOnce(PortalSession):
    def test_sub_frames_still_redirect_once_each(self):
        since = self.go(f"{PORTAL}/Framed/admin-home")
        first_page(self.double, since, "/Admin/Home", top=False)
        self.assert_redirected(since)
        # The frame's load end comes from its report or, lost, from the engine: never both.
        marker = self.go(f"{PORTAL}/Page/marker")
        first_page(self.double, marker, "/Page/marker")
        self.assertEqual(len(self.double.requests(since, path=PAYMENT_PATH)), 1)

    def payment_requests_after(self, since):
        """The payment page's requests since, counted once two pages later have been answered:
        a frame's load end raised again would have asked for it by then."""
        for n in (1, 2):
            marker = self.go(f"{PORTAL}/Page/marker-{n}")
            self.settled_page(marker, f"/Page/marker-{n}")
        return self.double.requests(since, path=PAYMENT_PATH)

    def test_a_frame_answered_late_redirects_once(self):
        # Past the wait for its document's report: its load counts as ended then, and only then.
        since = self.go(framed("/Admin/Home?delay_ms=3000"))
        self.assert_redirected(since)
        self.assertEqual(len(self.payment_requests_after(since)), 1)

    def test_a_frame_redirected_off_a_rules_address_redirects_nothing(self):
        since = self.go(framed("/Redirect?to=/Page/plain&from=Admin/Home"))
        first_page(self.double, since, "/Page/plain", top=False)
        self.assertEqual(self.payment_requests_after(since), [])


if __name__ == "__main__":
    unittest.main()
