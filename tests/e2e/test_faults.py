"""Faults in a long day: a dead render process, a portal that goes away and comes back, and a
known password that must never show outside the page."""

import os
import signal
import time
import unittest
from pathlib import Path

from program import (KNOWN_PASSWORD, PORTAL_HOST, USER, GuiSession, Program, command_line,
                     descendants, first_page, page_events, program_on_the_start_page, renderers,
                     wait_for)
from screen import colour_box, dark_pixels


def blue_button_centre(xwd):
    """The centre of the error page's Reload button, a solid blue block, in an xwd dump of the
    screen (links in the same blue are thin text, never long solid runs)."""
    box = colour_box(xwd, (26, 115, 232), min_run=40, tolerance=11)
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2) if box else None


class Faults(unittest.TestCase):
    def test_a_dead_renderer_is_replaced_and_the_portal_shown_again_without_looping(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            since = double.last_seq()
            double.next(f"https://{PORTAL_HOST}/Page/kasa")
            first_page(double, since, "/Page/kasa")

            # Killed once: the same page comes back.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            first_page(double, since, "/Page/kasa")

            # Killed again at once: the start page, with the login filled in again.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            start = first_page(double, since, "/")
            wait_for(lambda: [e for e in page_events(double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled again")

            # A third death in a row: the start page again, after a longer wait, never in a loop.
            since = double.last_seq()
            os.kill(wait_for(lambda: renderers(program), 10)[0], signal.SIGKILL)
            killed = time.monotonic()
            first_page(double, since, "/")
            self.assertGreaterEqual(double.requests(since, path="/")[0]["t_mono"] - killed, 3.9)
            self.assertIsNone(program.process.poll())

    def test_the_portal_going_away_shows_the_error_page_and_the_next_navigation_works(self):
        with program_on_the_start_page() as (session, program, _):
            double = session.double
            # The page will move on by itself a moment after the portal has gone away.
            since = double.last_seq()
            double.script("setTimeout(function () { location.href = '/Page/away'; }, 1500);")
            wait_for(lambda: double.events(since, kind="script"), 10, message="script ran")
            double.stop()
            # The engine's error page, with its Reload button.
            button = wait_for(lambda: blue_button_centre(session.screen_dump()), 20,
                              message="error page")
            self.assertIsNone(program.process.poll())
            double.start()
            since = double.last_seq()
            session.xdotool("mousemove", *button, "click", "1")
            first_page(double, since, "/Page/away")
            self.assertIsNone(program.process.poll())

    def test_a_start_page_whose_certificate_is_refused_gets_nothing(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True, portal_route="badcert") as session:
            with Program(session, USER, KNOWN_PASSWORD) as program:
                program.window()
                # The engine's error page: text, and no button to go on to the site anyway.
                def painted():
                    shot = session.screen_dump()
                    return shot if dark_pixels(shot) > 50 else None

                screen = wait_for(painted, 20, message="error page")
                self.assertIsNone(blue_button_centre(screen))
                self.assertIsNone(program.process.poll())
                # No page of the portal was ever served to the program.
                self.assertEqual(session.double.requests(), [])
                self.assertEqual(session.double.events(), [])

    def test_the_password_appears_in_no_output_no_file_and_no_command_line(self):
        needles = [KNOWN_PASSWORD.encode(), KNOWN_PASSWORD.encode("utf-16-le")]
        with program_on_the_start_page() as (session, program, start):
            wait_for(lambda: [e for e in page_events(session.double, start["page_id"])
                              if e["password"] == KNOWN_PASSWORD], 10, message="login filled")
            for pid in [program.process.pid] + descendants(program.process.pid):
                for needle in needles:
                    self.assertNotIn(needle, command_line(pid))
            program.stop()
            files = [p for folder in (program.folder, Path(session.env["HOME"]))
                     for p in folder.rglob("*") if p.is_file()]
            self.assertIn(program.output, files)
            for path in files:
                data = path.read_bytes()
                for needle in needles:
                    self.assertNotIn(needle, data, f"password in {path}")


if __name__ == "__main__":
    unittest.main()
