"""Saving a login while the keyring daemon does not answer: the window answers meanwhile, no
second save starts, the error box follows, and closing the window still ends the program."""

import unittest

from program import (PORTAL_HOST, TITLE, GuiSession, Program, first_page, secret_service_pid,
                     stopped, wait_for)
from screen import xwd_pixels

# A file of an earlier installation, with a section of someone else's; no sealed password in it,
# so that reading it at start does not ask the keyring.
EARLIER_FILE = (b"; kasa 3\r\n[Kasa]\r\nNo=3\r\n\r\n[Login]\r\nUsername=eski@firma.example\r\n")


def window_area(session, wid):
    """(x, y, width, height) of the window on the screen, as the X server has it."""
    info = dict((key.strip(), value.strip()) for key, _, value in (
        line.partition(":") for line in session.x_command(["xwininfo", "-id", str(wid)],
                                                          check=True).stdout.splitlines()))
    return tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                            "Width", "Height"))


def pixels(session, area, wanted):
    """The (x, y) in area, relative to it, of the screen's pixels for which wanted(r, g, b)."""
    x0, y0, width, height = area
    data, _, _, step, bytes_per_line = xwd_pixels(session.screen_dump())
    found = []
    for y in range(y0, y0 + height):
        line = data[y * bytes_per_line:(y + 1) * bytes_per_line]
        for x in range(x0, x0 + width):
            b, g, r = line[x * step:x * step + 3]
            if wanted(r, g, b):
                found.append((x - x0, y - y0))
    return found


def menu_bar_text(session, wid):
    """The x of the menu bar's light text (on the skin's dark bar), relative to the window, and
    the window's width."""
    x0, y0, width, _ = window_area(session, wid)
    lit = {x for x, _ in pixels(session, (x0, y0 + 3, width, 12),
                                lambda r, g, b: min(r, g, b) > 200)}
    return sorted(lit), width


def menu_bar_items(session, wid):
    """The x of the middle of each item in the menu bar's left half, from the left."""
    lit, width = menu_bar_text(session, wid)
    lit = [x for x in lit if x < width // 2]
    items, start = [], None
    for i, x in enumerate(lit):
        start = x if start is None else start
        if i + 1 == len(lit) or lit[i + 1] - x > 8:
            items.append((start + x) // 2)
            start = None
    return items


def painted_menu_bar(session, wid):
    """The x of the menu bar's two items, Ayarlar and Hakkında, once both are painted."""
    return wait_for(lambda: (lambda items: len(items) == 2 and items)(
        menu_bar_items(session, wid)), 10, message="the menu bar painted")


def notice_shown(session, wid):
    """Whether text shows in the right half of the menu bar, where the save's notice goes."""
    lit, width = menu_bar_text(session, wid)
    return len([x for x in lit if x >= width // 2]) > 20


def shows_error_icon(session, box):
    """Whether the box shows the style's error icon, a red disc (no other box here is red)."""
    return len(pixels(session, window_area(session, box),
                      lambda r, g, b: r > 200 and g < 60 and b < 60)) > 50


def painted(session, box):
    """Whether the box shows its text (near-black pixels)."""
    return len(pixels(session, window_area(session, box),
                      lambda r, g, b: max(r, g, b) < 80)) > 50


def open_menus(session, program):
    """The program's visible windows without a name: its open drop-down menus."""
    def visible(*criteria):
        listed = session.x_command(["xdotool", "search", "--onlyvisible", *criteria])
        return set(listed.stdout.split())

    return visible("--pid", str(program.process.pid)) - visible("--name", ".")


def titled(session):
    return set(session.find_windows(TITLE))


def enter_login(session, wid, user_name, password):
    """Ayarlar, Kullanıcı Bilgileri, then both entries, each confirmed with Return and closed."""
    session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
    session.xdotool("key", "Down", "Return")
    for caption, text in (("Kullanıcı Adı", user_name), ("Şifre", password)):
        dialog = session.find_window(caption, 10)
        session.xdotool("windowactivate", "--sync", dialog)
        session.xdotool("type", text)
        session.xdotool("key", "Return")
        wait_for(lambda: dialog not in session.find_windows(caption), 10,
                 message=f"{caption} closed")


def close_during_a_save(session, wid):
    """Saves a new login and closes the window while the save is under way: the window goes at
    once."""
    enter_login(session, wid, "yeni@firma.example", "yeni-sifre")
    wait_for(lambda: notice_shown(session, wid), 10, message="the save's notice")
    session.x_command(["wmctrl", "-i", "-c", str(wid)], check=True)
    wait_for(lambda: not titled(session), 10, message="window closed")


class SaveWhileTheKeyringHangs(unittest.TestCase):
    def test_the_window_answers_starts_no_second_save_and_shows_the_error_after_the_bound(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session)
            program.credentials_file.write_bytes(EARLIER_FILE)
            with program:
                wid = program.window()
                first_page(session.double, 0, "/")
                about_x = painted_menu_bar(session, wid)[1]
                self.assertFalse(notice_shown(session, wid))
                with stopped(secret_service_pid(session)):
                    enter_login(session, wid, "yeni@firma.example", "yeni-sifre")
                    # The settings item again: disabled while the save runs, it leaves its menu
                    # open, and a click beside it closes the menu. Had it opened its dialog, the
                    # window would take no click until that dialog was answered.
                    session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
                    wait_for(lambda: open_menus(session, program), 10, message="menu open")
                    session.xdotool("key", "Down", "Return")
                    session.xdotool("mousemove", "--window", wid, about_x, 8, "click", "1")
                    wait_for(lambda: not open_menus(session, program), 10,
                             message="menu closed")
                    # The About box opens while the save still waits for the keyring.
                    session.xdotool("mousemove", "--window", wid, about_x, 8, "click", "1")
                    about = wait_for(lambda: titled(session) - {wid}, 15,
                                     message="About box").pop()
                    wait_for(lambda: painted(session, about), 10, message="About box painted")
                    self.assertFalse(shows_error_icon(session, about))
                    self.assertEqual(session.find_windows("Kullanıcı Adı"), [])
                    # The bar says that the save is under way.
                    wait_for(lambda: notice_shown(session, wid), 10, message="the save's notice")
                    # The save gives up after the keyring's bound: its error box comes over the
                    # About box, and the notice goes.
                    error = wait_for(lambda: titled(session) - {wid, about}, 20,
                                     message="the save's error box").pop()
                    wait_for(lambda: shows_error_icon(session, error), 10,
                             message="the error box's icon")
                    wait_for(lambda: not notice_shown(session, wid), 10, message="notice gone")
                    session.xdotool("windowactivate", "--sync", error)
                    session.xdotool("key", "Return")
                    wait_for(lambda: error not in titled(session), 10, message="error box closed")
                    session.xdotool("windowactivate", "--sync", about)
                    session.xdotool("key", "Return")
                    wait_for(lambda: titled(session) == {wid}, 10, message="About box closed")
                self.assertEqual(program.credentials_file.read_bytes(), EARLIER_FILE)
                self.assertIsNone(program.process.poll())

    def test_closing_the_window_during_the_save_ends_the_program_and_leaves_the_file_whole(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session)
            program.credentials_file.write_bytes(EARLIER_FILE)
            with program:
                wid = program.window()
                first_page(session.double, 0, "/")
                painted_menu_bar(session, wid)
                self.assertFalse(notice_shown(session, wid))
                with stopped(secret_service_pid(session)):
                    close_during_a_save(session, wid)
                    # The program ends once the save has given up, the daemon still stopped.
                    self.assertEqual(program.process.wait(20), 0)
                self.assertEqual(program.credentials_file.read_bytes(), EARLIER_FILE)

    def test_a_login_confirmed_just_before_the_window_was_closed_is_still_saved(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            program = Program(session)
            program.credentials_file.write_bytes(EARLIER_FILE)
            with program:
                wid = program.window()
                first_page(session.double, 0, "/")
                painted_menu_bar(session, wid)
                with stopped(secret_service_pid(session)):
                    close_during_a_save(session, wid)
                # The keyring answers again while the program waits for the save.
                self.assertEqual(program.process.wait(20), 0)
            saved = program.credentials_file.read_bytes()
            self.assertTrue(saved.startswith(b"; kasa 3\r\n[Kasa]\r\nNo=3\r\n"), saved)
            self.assertIn(b"Username=yeni@firma.example", saved)
            self.assertIn(b"Password=", saved)
            self.assertNotIn(b"yeni-sifre", saved)


if __name__ == "__main__":
    unittest.main()
