"""A keyring that stops answering and a Bilgiler.ini that cannot be read, met at start: the window
keeps answering, and what it shows is the documented result."""

import os
import unittest

from program import (PASSWORD, PORTAL_HOST, TITLE, USER, GuiSession, Program, first_page,
                     page_events, secret_service_pid, stopped, wait_for)


def open_settings_dialog(session, wid):
    """Ayarlar, then its first item, Kullanıcı Bilgileri: only a window that answers opens it."""
    session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
    session.xdotool("key", "Down", "Return")
    return session.find_window("Kullanıcı Adı", 10)


def filled(double, page_id):
    return [e for e in page_events(double, page_id) if e["user_name"] == USER]


class StoppedKeyring(unittest.TestCase):
    def test_the_window_answers_while_the_login_is_read_and_a_save_ends_with_the_bound(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session, USER, PASSWORD)
            double = session.double
            with stopped(secret_service_pid(session)), program:
                wid = program.window()
                start = first_page(double, 0, "/")
                # The load end has been answered (the sub-menu hidden) while the read still
                # waits for the keyring: the menu opens, and nothing is filled yet.
                dialog = open_settings_dialog(session, wid)
                self.assertEqual(filled(double, start["page_id"]), [])

                # The read gives up after the bound: the user name is filled, the password that
                # cannot be unsealed is left empty, and nothing is shown.
                events = wait_for(lambda: filled(double, start["page_id"]), 20,
                                  message="user name filled")
                self.assertIsNone(events[-1]["password"], "the Password field never set")
                self.assertEqual([e for e in page_events(double, start["page_id"])
                                  if e["kind"] == "jquery" and e["detail"].get("id") == "Password"],
                                 [])
                self.assertEqual(len(session.find_windows(TITLE)), 1, "no error box at start")

                # A save seals through the same keyring: it ends after the bound with the error
                # box, the window answering again.
                session.xdotool("windowactivate", "--sync", dialog)
                session.xdotool("type", "yeni@firma.example")
                session.xdotool("key", "Return")
                password_box = session.find_window("Şifre", 10)
                session.xdotool("windowactivate", "--sync", password_box)
                session.xdotool("type", "yeni-sifre")
                session.xdotool("key", "Return")
                wait_for(lambda: len(session.find_windows(TITLE)) == 2, 15,
                         message="the save's error box")
                self.assertIsNone(program.process.poll())

    def test_a_login_that_arrives_after_the_start_page_was_left_is_not_filled_there(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session, USER, PASSWORD)
            double = session.double
            with program:
                with stopped(secret_service_pid(session)):
                    program.window()
                    first_page(double, 0, "/")
                    since = double.last_seq()
                    double.next(f"https://{PORTAL_HOST}/Page/away")
                    away = first_page(double, since, "/Page/away")
                # The keyring answers again: the read arrives, for a document that is gone.
                since = double.last_seq()
                double.next(f"https://{PORTAL_HOST}/")
                again = first_page(double, since, "/")
                wait_for(lambda: [e for e in filled(double, again["page_id"])
                                  if e["password"] == PASSWORD], 15, message="filled on return")
                self.assertEqual([e for e in page_events(double, away["page_id"])
                                  if e["kind"] == "jquery" and e["detail"]["call"] == "attr"], [])


class UnreadableFile(unittest.TestCase):
    def test_a_read_error_is_shown_while_the_start_page_is_still_loading(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            # The start page never finishes loading during the test.
            session.double.mode(root_delay_ms=120000)
            program = Program(session)
            # A file that exists and that read() refuses (EIO), for root too.
            os.symlink("/proc/self/mem", program.credentials_file)
            with program:
                program.window()
                wait_for(lambda: session.double.requests(path="/"), 15, message="start page asked")
                box = wait_for(lambda: [w for w in session.find_windows(TITLE)
                                        if w != program.window()], 15, message="error box")[0]
                self.assertEqual(session.double.events(kind="load"), [])
                self.assertIsNone(program.process.poll())
                session.xdotool("windowactivate", "--sync", box)
                session.xdotool("key", "Return")
                wait_for(lambda: len(session.find_windows(TITLE)) == 1, 10, message="box closed")
                self.assertIsNone(program.process.poll())

    def test_the_start_page_still_gets_its_sub_menu_hidden(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session)
            os.symlink("/proc/self/mem", program.credentials_file)
            with program:
                program.window()
                start = first_page(session.double, 0, "/")
                wait_for(lambda: len(session.find_windows(TITLE)) == 2, 15, message="error box")
                wait_for(lambda: [e for e in page_events(session.double, start["page_id"])
                                  if e["kind"] == "jquery" and e["detail"]["call"] == "hide"],
                         15, message="sub-menu hidden")
                self.assertFalse(page_events(session.double, start["page_id"])[-1]
                                 ["sub_menu_visible"])


if __name__ == "__main__":
    unittest.main()
