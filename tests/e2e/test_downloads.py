"""A file the portal offers (Content-Disposition: attachment) is saved into the cashier's XDG
downloads folder, byte for byte as the portal served it, under a name of its own that never
replaces another file nor leaves the folder, with a notice that names it; its open button shows
a PDF in the program's own viewer and hands nothing to another program. A file from another
site, or offered by a page of another site, is refused with a notice; a file cut short says so.
A PDF the portal shows in the page opens in the engine's viewer and is not saved."""

import hashlib
import os
import stat
import tempfile
import time
import unicodedata
import unittest
import urllib.parse
from pathlib import Path

from portal_session import DesktopSession
from program import (PASSWORD, PORTAL_HOST, TITLE, USER, Program, first_page, page_events,
                     popup_title, wait_for)
# Found through program's path.
from accessible_tree import ACCESSIBILITY_ENV, showing, windows  # noqa: E402
from gi.repository import GLib  # noqa: E402 (required by accessible_tree)

OTHER_HOST = "elsewhere.test"
SAVED = "Dosya kaydedildi: "
REFUSED = "Dosya kaydedilmedi: {} portalın kendi sayfasından istenmedi."
FAILED = "Dosya kaydedilemedi: {} (bağlantı kesildi)."
FOLDER_FAILED = "Dosya kaydedilemedi: {} (İndirilenler klasörüne yazılamadı)."
OPEN = "Aç"
CLOSE = "Kapat"
# What a page puts in a file it makes itself.
PAGE_MADE = "%PDF-1.4 sayfanın kendi yaptığı dosya"
# The downloads folder the cashier's desktop names (not HOME/Downloads), not there yet.
FOLDER_NAME = "İndirilenler"
# The commands a program would hand a file to; each one here only writes down that it ran.
OPENERS = ("xdg-open", "gio", "gvfs-open", "kde-open", "kde-open5", "gnome-open", "exo-open",
           "mimeopen", "see", "sensible-browser", "x-www-browser", "evince", "okular", "atril")


def settled(read):
    """What read() finds in the AT-SPI tree, from a walk the tree did not change under (a
    widget that went meanwhile is an error of the walk)."""
    for _ in range(20):
        try:
            return read()
        except GLib.GError:
            time.sleep(0.1)
    return read()


def notice_texts(pid, window=TITLE):
    """The download notice's texts now showing in that window."""
    return [w.name for w in settled(lambda: showing(pid, window, role="label",
                                                    name_prefix="Dosya kaydedil")) or []]


def receipt(name=None, host=PORTAL_HOST, **query):
    """The double's receipt as a file to download, offered under name (None: the double's)."""
    if name is not None:
        query["name"] = name
    return f"https://{host}/Receipt.pdf?" + urllib.parse.urlencode(dict(download=1, **query))


class Downloads(DesktopSession):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            env = cls.session.env
            cls.home = Path(env["HOME"])
            cls.folder = cls.home / FOLDER_NAME
            cls.folder_was_there = cls.folder.exists()
            (Path(env["XDG_CONFIG_HOME"]) / "user-dirs.dirs").write_text(
                f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n', encoding="utf-8")
            cls.openers = Path(tempfile.mkdtemp(prefix="openers-", dir=cls.session.tmp))
            cls.opened = cls.openers / "opened.log"
            for opener in OPENERS:
                script = cls.openers / opener
                script.write_text(f'#!/bin/sh\necho "{opener} $*" >> "{cls.opened}"\n')
                script.chmod(0o755)
            cls.program = Program(cls.session, USER, PASSWORD, env=dict(
                ACCESSIBILITY_ENV, PATH=f"{cls.openers}:{env['PATH']}")).start()
            cls.program.window()
            first_page(cls.double, 0, "/")
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        super().tearDownClass()

    def setUp(self):
        # Each test starts on the portal's receipt page, with no notice up.
        self.open_receipt_page()
        self.put_notice_away()

    def put_notice_away(self):
        for button in self.buttons(CLOSE):
            self.session.xdotool("mousemove", *button.centre(), "click", "1")
        wait_for(lambda: not self.notices(), 10, message="the last notice put away")

    def open_receipt_page(self, host=PORTAL_HOST):
        since = self.double.last_seq()
        self.double.next(f"https://{host}/Receipt")
        return first_page(self.double, since, "/Receipt", host=host)

    # --- what the cashier and the portal see

    def files(self):
        """The downloads folder: each entry's name and bytes (a link's target path); an entry
        that goes while it is read (the engine's file of a download under way) is left out."""
        found = {}
        for entry in self.folder.iterdir() if self.folder.exists() else ():
            try:
                found[entry.name] = (os.readlink(entry) if entry.is_symlink()
                                     else entry.read_bytes())
            except FileNotFoundError:
                pass
        return found

    def served(self, since, path_prefix="/Receipt.pdf"):
        """The files the double served since then, in order."""
        return [e for e in self.double.log(since) if e["type"] == "file"
                and e["path"].startswith(path_prefix)]

    def notices(self, window=TITLE):
        return notice_texts(self.program.process.pid, window)

    def wait_for_notice(self, text, window=TITLE):
        return wait_for(lambda: text in self.notices(window), 20,
                        message=f"the notice {text!r} in {window}")

    def buttons(self, name, window=TITLE):
        return settled(lambda: showing(self.program.process.pid, window, role="push button",
                                       name_prefix=name)) or []

    def download(self, url, target="main"):
        """The page of target goes to url, which the double offers as a file; returns the
        folder as it was before, and the log position."""
        before = self.files()
        since = self.double.last_seq()
        self.double.script(f"location.href = {url!r}", target=target)
        return before, since

    def download_made_by_the_page(self, name):
        """The main window's page offers a file it made itself (a blob), named name."""
        before = self.files()
        since = self.double.last_seq()
        self.double.script(
            "var link = document.createElement('a');"
            f"link.href = URL.createObjectURL(new Blob([{PAGE_MADE!r}],"
            " {type: 'application/pdf'}));"
            f"link.download = {name!r}; document.body.appendChild(link); link.click();")
        return before, since

    def saved(self, before, since, window=TITLE):
        """The one new file of the folder, as the notice names it, checked against what the
        double served."""
        self.wait_for_notice_of_new_file(before, window)
        after = self.files()
        for name, content in before.items():
            self.assertEqual(after.get(name), content, f"{name} was changed")
        new = sorted(set(after) - set(before))
        self.assertEqual(len(new), 1, new)
        served = self.served(since)
        self.assertEqual(len(served), 1, served)
        self.assertEqual(hashlib.sha256(after[new[0]]).hexdigest(), served[0]["sha256"])
        self.assertEqual(self.notices(window), [SAVED + new[0]])
        return new[0]

    def wait_for_notice_of_new_file(self, before, window):
        def named():
            new = set(self.files()) - set(before)
            return len(new) == 1 and SAVED + next(iter(new)) in self.notices(window)
        wait_for(named, 20, message="the notice of the saved file")

    # --- the tests

    def test_a_receipt_offered_as_a_file_is_saved_as_served_and_named_by_the_notice(self):
        self.assertFalse(self.folder_was_there)
        since = self.double.last_seq()
        before = self.files()
        self.double.click("DownloadLink")
        name = self.saved(before, since)
        self.assertTrue(self.folder.is_dir())
        self.assertTrue(name.startswith("makbuz") and name.endswith(".pdf"), name)
        self.assertEqual(len(self.buttons(OPEN)), 1)
        # The receipt page stays, as the portal left it.
        self.assertEqual([e for e in self.double.events(since, kind="pagehide")], [])

    def test_every_download_gets_a_name_of_its_own_inside_the_folder(self):
        outside = Path(tempfile.mkdtemp(prefix="outside-", dir=self.session.tmp)) / "hedef.pdf"
        self.folder.mkdir(exist_ok=True)
        (self.folder / "bağlantı.pdf").symlink_to(outside)
        home_before = sorted(p.name for p in self.home.iterdir())
        # (what the portal names the file, the name it is saved under)
        cases = (
            ("fatura.pdf", "fatura.pdf"),
            ("fatura.pdf", "fatura (2).pdf"),
            ("fatura.pdf", "fatura (3).pdf"),
            ("Şubat ekstresi.pdf", "Şubat ekstresi.pdf"),
            ("../../.bashrc", "bashrc"),
            ("..", "indirilen-dosya"),
            # The engine names it after the address.
            ("", "Receipt.pdf"),
            # The override would show it as "ekstrehs.pdf".
            ("ekstre\u202efdp.sh", "ekstrefdp.sh"),
            ("bağlantı.pdf", "bağlantı (2).pdf"),
        )
        for offered, expected in cases:
            with self.subTest(offered=offered):
                before, since = self.download(receipt(offered))
                name = self.saved(before, since)
                self.assertEqual(name, expected)
                self.assertFalse(name.startswith((".", " ")), name)
                self.assertNotIn("/", name)
                self.assertFalse([c for c in name if unicodedata.category(c) in ("Cc", "Cf")],
                                 ascii(name))
                entry = self.folder / name
                self.assertTrue(entry.is_file() and not entry.is_symlink())
                self.assertEqual(entry.resolve().parent, self.folder.resolve())
        self.assertFalse(outside.exists(), "written through the link")
        self.assertEqual(sorted(p.name for p in self.home.iterdir()), home_before)

    def test_a_file_the_portal_offers_in_a_new_window_is_saved(self):
        before = self.files()
        since = self.double.last_seq()
        self.double.script("var link = document.createElement('a');"
                           f"link.href = {receipt('yeni-pencere.pdf')!r}; link.target = '_blank';"
                           "document.body.appendChild(link); link.click();")
        window = popup_title(PORTAL_HOST)
        self.assertEqual(self.saved(before, since, window), "yeni-pencere.pdf")
        # The window stays blank; the cashier closes it.
        self.session.xdotool("windowactivate", "--sync", self.session.find_window(window))
        self.session.xdotool("key", "ctrl+w")
        wait_for(lambda: not self.session.find_windows(window), 10, message="the window closed")

    def test_a_downloads_folder_that_cannot_be_made_is_told(self):
        dirs = Path(self.session.env["XDG_CONFIG_HOME"]) / "user-dirs.dirs"
        blocker = self.home / "dosya-değil-klasör"
        blocker.write_text("bir dosya\n")
        dirs.write_text(f'XDG_DOWNLOAD_DIR="$HOME/{blocker.name}/{FOLDER_NAME}"\n',
                        encoding="utf-8")
        try:
            before, since = self.download(receipt("klasörsüz.pdf"))
            self.wait_for_notice(FOLDER_FAILED.format("klasörsüz.pdf"))
            self.assertEqual(self.files(), before)
            self.assertEqual(blocker.read_text(), "bir dosya\n")
        finally:
            dirs.write_text(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n', encoding="utf-8")
            blocker.unlink()

    def test_the_open_button_shows_a_pdf_in_the_programs_viewer_and_runs_nothing(self):
        before, since = self.download(receipt("görüntülenecek.pdf"))
        name = self.saved(before, since)
        opened_since = self.double.last_seq()
        buttons = self.buttons(OPEN)
        self.assertEqual(len(buttons), 1)
        self.session.xdotool("mousemove", *buttons[0].centre(), "click", "1")
        viewer = f"{name} — {TITLE}"
        self.session.find_window(viewer, 20)
        pid = self.program.process.pid
        self.assertEqual([w.name for w in settled(lambda: windows(pid)) if w.name == viewer],
                         [viewer])
        self.assertFalse(self.opened.exists(), self.opened.exists() and self.opened.read_text())
        # The viewer reads the saved file: nothing more is asked of the portal.
        self.assertEqual(self.double.requests(opened_since), [])
        self.session.xdotool("windowactivate", "--sync", self.session.find_window(viewer))
        self.session.xdotool("key", "alt+F4")
        wait_for(lambda: not self.session.find_windows(viewer), 10, message="the viewer closed")

    def test_a_file_that_is_not_a_pdf_is_saved_but_not_opened(self):
        before, since = self.download(receipt("kur.sh", kind="script"))
        name = self.saved(before, since)
        self.assertEqual(name, "kur.sh")
        self.assertEqual(self.buttons(OPEN), [])
        mode = (self.folder / name).stat().st_mode
        self.assertEqual(mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH), 0, oct(mode))
        self.assertFalse(self.opened.exists())

    def test_a_file_from_another_site_or_a_page_of_another_site_is_refused(self):
        def link_to_another_sites_file(test):
            return test.download(receipt("başka.pdf", host=OTHER_HOST)), TITLE, 1

        def main_window_on_another_site(test):
            # Its own navigations are held back there: the page makes the file itself.
            test.open_receipt_page(host=OTHER_HOST)
            return test.download_made_by_the_page("başka.pdf"), TITLE, 0

        def popup_on_another_host(test):
            since = test.double.last_seq()
            test.double.script(f"window.open('https://{OTHER_HOST}/Receipt')")
            first_page(test.double, since, "/Receipt", host=OTHER_HOST)
            window = popup_title(OTHER_HOST)
            test.session.find_window(window, 15)
            return test.download(receipt("başka.pdf", host=OTHER_HOST), "popup"), window, 1

        for name, offering in (("a link to another site's file", link_to_another_sites_file),
                               ("the main window on another site", main_window_on_another_site),
                               ("a popup on another host", popup_on_another_host)):
            with self.subTest(name):
                self.open_receipt_page()
                self.put_notice_away()
                (before, since), window, asked = offering(self)
                self.wait_for_notice(REFUSED.format("başka.pdf"), window)
                self.assertEqual(len(self.served(since)), asked)
                self.assertEqual(self.files(), before)
                self.assertEqual(self.buttons(OPEN, window), [])
                if window != TITLE:
                    self.double.close_popup()
                    wait_for(lambda: not self.session.find_windows(window), 10,
                             message="the popup closed")

    def test_a_file_the_portals_page_makes_itself_is_saved(self):
        before, since = self.download_made_by_the_page("özet.pdf")
        self.wait_for_notice(SAVED + "özet.pdf")
        self.assertEqual(self.served(since), [])
        after = self.files()
        self.assertEqual(sorted(set(after) - set(before)), ["özet.pdf"])
        self.assertEqual(after["özet.pdf"], PAGE_MADE.encode())

    def test_a_file_cut_short_is_not_saved_and_the_notice_says_so(self):
        before, since = self.download(receipt("yarım.pdf", cut=1))
        self.wait_for_notice(FAILED.format("yarım.pdf"))
        # The engine asks once more by itself; the program stops it there.
        self.assertEqual(len(self.served(since)), 2)
        self.assertEqual(self.files(), before)
        self.assertEqual(self.buttons(OPEN), [])


class InlinePdf(DesktopSession):
    """A program of its own: once the main window shows the PDF, the double's driver of its
    pages is gone from it."""

    def test_a_pdf_the_portal_shows_in_the_page_opens_in_the_engines_viewer(self):
        folder = Path(self.session.env["HOME"]) / "Downloads"
        with Program(self.session, USER, PASSWORD, env=ACCESSIBILITY_ENV) as program:
            program.window()
            first_page(self.double, 0, "/")
            since = self.double.last_seq()
            self.double.next(f"https://{PORTAL_HOST}/Receipt")
            shown = first_page(self.double, since, "/Receipt")
            since = self.double.last_seq()
            self.double.click("InlineLink")

            def left():
                return [e for e in page_events(self.double, shown["page_id"])
                        if e["kind"] == "pagehide"]
            # The receipt page is left for the PDF, once; the PDF is asked for once.
            wait_for(left, 20, message="the receipt page left for the PDF")
            self.assertEqual(len(left()), 1)
            self.assertEqual(len([e for e in self.double.log(since)
                                  if e["type"] == "file"]), 1)
            self.assertFalse(folder.exists() and list(folder.iterdir()))
            self.assertEqual(notice_texts(program.process.pid), [])


if __name__ == "__main__":
    unittest.main()
