"""A keyring that stops answering, a keyring module cut short and a Bilgiler.ini that cannot be
read, met at start: the window keeps answering, and what it shows is the documented result. A
keyring whose disk is full or read-only: the save's box names the disk, in Turkish."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from contextlib import contextmanager
from pathlib import Path

from program import (PASSWORD, PORTAL_HOST, PROGRAM, TITLE, USER, WRITE_CREDENTIALS, GuiSession,
                     Program, first_page, page_events, secret_service_pid, stopped, wait_for)
from accessible_tree import ACCESSIBILITY_ENV, alerts  # noqa: E402 (found through program)

KEYRING_MODULE = "libkestrava-keyring.so"
KEY_SCHEMA = "org.kestrava.Tahsilat.SealingKey"


def open_settings_dialog(session, wid):
    """Ayarlar, then its first item, Kullanıcı Bilgileri: only a window that answers opens it."""
    session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
    session.xdotool("key", "Down", "Return")
    return session.find_window("Kullanıcı Adı", 10)


def save_a_login_to_its_error_box(session, dialog):
    """Types a new login into Kullanıcı Bilgileri's boxes (the first open as dialog); returns
    once the save's error box stands beside the window."""
    session.xdotool("windowactivate", "--sync", dialog)
    session.xdotool("type", "yeni@firma.example")
    session.xdotool("key", "Return")
    password_box = session.find_window("Şifre", 10)
    session.xdotool("windowactivate", "--sync", password_box)
    session.xdotool("type", "yeni-sifre")
    session.xdotool("key", "Return")
    wait_for(lambda: len(session.find_windows(TITLE)) == 2, 15, message="the save's error box")


def filled(double, page_id):
    return [e for e in page_events(double, page_id) if e["user_name"] == USER]


def password_fills(double, page_id):
    return [e for e in page_events(double, page_id)
            if e["kind"] == "jquery" and e["detail"].get("id") == "Password"]


def built_keyring_module():
    """The keyring module the program loads: in the folder its RUNPATH names."""
    dynamic = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True,
                             check=True).stdout
    folders = re.search(r"Library runpath: \[(.*)\]", dynamic).group(1).split(":")
    return next(Path(f) / KEYRING_MODULE for f in folders if (Path(f) / KEYRING_MODULE).exists())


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
                save_a_login_to_its_error_box(session, dialog)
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


class DamagedKeyringModule(unittest.TestCase):
    def test_a_module_cut_short_is_an_unusable_keyring_and_the_program_goes_on(self):
        with GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
            # Sealed through the whole module; the program then finds a copy cut short first on
            # its library path, as a full disk during an upgrade leaves one.
            program = Program(session, USER, PASSWORD)
            modules = Path(tempfile.mkdtemp(prefix="modules-", dir=session.tmp))
            (modules / KEYRING_MODULE).write_bytes(built_keyring_module().read_bytes()[:8000])
            program.env["LD_LIBRARY_PATH"] = str(modules)
            double = session.double
            with program:
                wid = program.window()
                start = first_page(double, 0, "/")
                # The user name is filled; the password, which cannot be unsealed, is not, and
                # nothing is shown.
                events = wait_for(lambda: filled(double, start["page_id"]), 20,
                                  message="user name filled")
                self.assertIsNone(events[-1]["password"], "the Password field never set")
                self.assertEqual(password_fills(double, start["page_id"]), [])
                self.assertEqual(len(session.find_windows(TITLE)), 1, "no error box at start")

                # A save needs the keyring: it ends with the error box, the program running.
                dialog = open_settings_dialog(session, wid)
                save_a_login_to_its_error_box(session, dialog)
                self.assertIsNone(program.process.poll())
            # No key file took the keyring's place.
            homes = {session.env["HOME"], session.env.get("XDG_DATA_HOME", session.env["HOME"])}
            self.assertEqual([p for h in homes for p in Path(h).rglob("sealing.key")], [])


@contextmanager
def read_only(folder):
    """folder on a read-only mount of itself while inside."""
    subprocess.run(["mount", "--bind", str(folder), str(folder)], check=True)
    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", str(folder)], check=True)
        yield
    finally:
        subprocess.run(["umount", str(folder)], check=True)


@contextmanager
def full(folder):
    """folder's files on a small file system of their own, filled up, while inside."""
    saved = Path(tempfile.mkdtemp(prefix="keyrings-"))
    shutil.copytree(folder, saved, dirs_exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=700", "tmpfs", str(folder)],
                   check=True)
    try:
        shutil.copytree(saved, folder, dirs_exist_ok=True)
        try:
            with open(folder / "filler", "wb") as filler:
                while True:
                    filler.write(bytes(4096))
                    filler.flush()
        except OSError:
            pass
        yield
    finally:
        subprocess.run(["umount", str(folder)], check=True)
        shutil.rmtree(saved)


class KeyringOnADiskThatTakesNothing(unittest.TestCase):
    def test_a_first_save_names_the_disk_not_the_keyring_whatever_the_language(self):
        if os.geteuid() != 0:
            self.skipTest("mounting the keyring's folder needs root")
        cases = [("full", full, "diskte yer kalmadı"),
                 ("read-only", read_only, "dosya sistemi salt okunur")]
        keyrings = Path(os.environ["XDG_DATA_HOME"]) / "keyrings"
        for name, disk, reason in cases:
            with self.subTest(name), GuiSession(portal_host=PORTAL_HOST, keyring=True) as session:
                # No sealing key yet (an earlier test's is removed; with none, secret-tool ends
                # with 1): the first save stores one in the keyring.
                subprocess.run(["secret-tool", "clear", "xdg:schema", KEY_SCHEMA],
                               env=session.env, timeout=30)
                # A session in English: the keyring's own error, and the system's texts, are too.
                english = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
                program = Program(session, env=dict(ACCESSIBILITY_ENV, **english))
                with disk(keyrings), program:
                    wid = program.window()
                    first_page(session.double, 0, "/")
                    save_a_login_to_its_error_box(session, open_settings_dialog(session, wid))
                    texts = wait_for(lambda: [c.name for a in alerts(program.process.pid) or []
                                              if a.showing for c in a.children
                                              if "saklanamadı" in c.name], 15,
                                     message="the save's error box read")
                    self.assertEqual(len(texts), 1, texts)
                    self.assertIn(f"{keyrings} klasörüne yazamıyor ({reason})", texts[0])
                    self.assertNotIn("Anahtarlığa ulaşılamadı", texts[0])
                    self.assertNotIn("Couldn't create item", texts[0])
                    self.assertFalse(program.credentials_file.exists())


class KeyFileOnADiskThatTakesNothing(unittest.TestCase):
    def test_a_first_save_without_a_keyring_names_the_disk_whatever_the_language(self):
        if os.geteuid() != 0:
            self.skipTest("mounting the data folder needs root")
        cases = [("read-only", read_only, "{data}/kestrava-tahsilat (dosya sistemi salt okunur)"),
                 ("full", full, "{data}/kestrava-tahsilat/sealing.key (diskte yer kalmadı)")]
        for name, disk, reason in cases:
            # No session bus that leads anywhere: the key goes to a file in XDG_DATA_HOME.
            with self.subTest(name), GuiSession(portal_host=PORTAL_HOST) as session:
                data = Path(session.env["XDG_DATA_HOME"])
                env = dict(session.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
                login = Path(tempfile.mkdtemp(dir=session.tmp)) / "Bilgiler.ini"
                with disk(data):
                    # The program's own save, through the same code as its settings command.
                    result = subprocess.run([WRITE_CREDENTIALS, str(login), USER, PASSWORD],
                                            env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("Şifre anahtarı dosyası oluşturulamadı: "
                              + reason.format(data=data), result.stderr)
                self.assertNotIn("file system", result.stderr)
                self.assertNotIn("space left", result.stderr)
                self.assertFalse(login.exists())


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
