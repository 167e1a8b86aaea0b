"""One desktop, one double and one running program for a whole class of tests, and what the
portal's pages saw of it."""

import unittest

from program import (PASSWORD, PAYMENT_PATH, PORTAL_HOST, USER, GuiSession, Program, first_page,
                     page_events, wait_for)


def jquery_calls(events):
    """What the page's jQuery was asked to do, in order: (call, id), and the value for attr."""
    return [(e["detail"]["call"], e["detail"]["id"]) + ((e["detail"]["value"],)
            if e["detail"]["call"] == "attr" else ()) for e in events if e["kind"] == "jquery"]


class DesktopSession(unittest.TestCase):
    """One desktop and double for a class of tests, each test with programs of its own."""

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        cls.double = cls.session.double

    @classmethod
    def tearDownClass(cls):
        cls.session.close()


class PortalSession(unittest.TestCase):
    """One desktop, one double and one running program for a class of tests."""

    user_name, password = USER, PASSWORD

    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=PORTAL_HOST, keyring=True).__enter__()
        try:
            cls.double = cls.session.double
            cls.program = Program(cls.session, cls.user_name, cls.password).start()
            cls.program.window()
            cls.start_page = first_page(cls.double, 0, "/")
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.session.close()

    def go(self, url):
        """The open page moves to url; returns the log position before the move."""
        seq = self.double.last_seq()
        self.double.next(url)
        return seq

    def settled_page(self, since, path, host=PORTAL_HOST):
        """The events of the first document at path after since, once the program has answered
        its load end (its last hide comes after the page's load event)."""
        load = first_page(self.double, since, path, host)

        def answered():
            events = page_events(self.double, load["page_id"])
            return events if any(e["kind"] == "jquery" and e["detail"]["call"] == "hide"
                                 and e["n"] > load["n"] for e in events) else None
        return wait_for(answered, 15, message=f"the program's answer on {path}")

    def assert_redirected(self, since):
        wait_for(lambda: self.double.requests(since, path=PAYMENT_PATH, host=PORTAL_HOST), 15,
                 message="request for the payment page")
        first_page(self.double, since, PAYMENT_PATH)

    def assert_stays(self, since, path, host=PORTAL_HOST):
        self.settled_page(since, path, host)
        # A marker page proves that the load end has been answered before anything is judged.
        marker = self.go(f"https://{PORTAL_HOST}/Page/marker")
        first_page(self.double, marker, "/Page/marker")
        self.assertEqual(self.double.requests(since, path=PAYMENT_PATH), [])
