"""Start-up in the real engine: the maximized window with its title opens the portal's start
page, and a missing browser runtime ends the program with a clear message before anything else."""

import unittest

from program import PORTAL_HOST, TITLE, GuiSession, Program, first_page, popup_title, wait_for


class StartUp(unittest.TestCase):
    def test_opens_the_start_page_maximized_with_its_title(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            with Program(session) as program:
                wid = program.window()
                self.assertEqual(session.window_title(wid), TITLE)
                wait_for(lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                         <= session.window_state(wid), 10, message="maximized")
                load = first_page(session.double, 0, "/")
                self.assertTrue(load["top"])
                # Without Bilgiler.ini nothing is filled in and nothing is created.
                self.assertIsNone(load["user_name"])
                self.assertIsNone(load["password"])
                self.assertFalse(program.credentials_file.exists())
                screen_w, screen_h = session.screen_size()
                _, _, width, height = session.window_geometry(wid)
                self.assertGreater(width, screen_w * 0.9)
                self.assertGreater(height, screen_h * 0.8)

    def test_restored_window_keeps_the_browser_filling_it(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            with Program(session) as program:
                wid = program.window()
                first_page(session.double, 0, "/")
                session.x_command(["wmctrl", "-i", "-r", str(wid), "-b",
                              "remove,maximized_vert,maximized_horz"], check=True)
                wait_for(lambda: not ({"_NET_WM_STATE_MAXIMIZED_VERT"} & session.window_state(wid)),
                         10, message="restored")
                seq = session.double.last_seq()
                # The page reports the size of its viewport; it follows the window.
                session.double.script(
                    "KestravaDouble.record('size', {w: innerWidth, h: innerHeight})")
                size = wait_for(lambda: session.double.events(seq, kind="size"), 10)[0]["detail"]
                _, _, width, height = session.window_geometry(wid)
                self.assertEqual(size["w"], width)
                self.assertGreater(size["h"], height - 60)  # less only the menu bar

    def test_closing_the_main_window_ends_the_program_with_a_popup_open(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            with Program(session) as program:
                wid = program.window()
                first_page(session.double, 0, "/")
                session.double.click("PopupButton")
                session.find_window(popup_title(PORTAL_HOST), 15)
                session.x_command(["wmctrl", "-i", "-c", str(wid)], check=True)
                self.assertEqual(program.process.wait(15), 0)

    def test_missing_browser_runtime_shows_application_error_and_exits_1(self):
        with GuiSession(portal_host=PORTAL_HOST) as session:
            program = Program(session, env={"QTWEBENGINEPROCESS_PATH": "/nonexistent/helper"})
            program.start()
            box = session.find_window("Application Error", 20)
            self.assertEqual(session.find_windows(TITLE), [])
            session.xdotool("windowactivate", "--sync", box)
            session.xdotool("key", "Return")
            self.assertEqual(program.process.wait(15), 1)
            self.assertEqual(session.double.requests(), [])


if __name__ == "__main__":
    unittest.main()
