#!/usr/bin/python3
"""test_launcher.py LAUNCHER: the menu's launcher keeps the user's private copy of the installed
program and runs it from there, and refuses a private folder that is not safely the user's.

Each case lays out an installation of its own (bin/kestrava-tahsilat is the launcher,
lib/kestrava-tahsilat/kestrava-tahsilat a small stand-in program that reports where it runs)
and a home folder; no display, so a refusal's message comes on stderr."""

import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

LAUNCHER = Path(sys.argv[1]).resolve()
STAND_IN = "#!/bin/sh\necho \"ran $0 $*\"\n"
NOBODY = 65534
# What the program needs and the launcher must not load at each start: the browser engine and
# what draws it, the network, the sealing and the keyring.
NOT_FOR_THE_LAUNCHER = re.compile(
    r"libQt6(WebEngine|Quick|Qml|Network|PrintSupport)|libsodium|libsecret|libgio")


class Launcher(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="launcher-test-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        (self.tmp / "usr/bin").mkdir(parents=True)
        shutil.copy2(LAUNCHER, self.tmp / "usr/bin/kestrava-tahsilat")
        self.installed = self.tmp / "usr/lib/kestrava-tahsilat/kestrava-tahsilat"
        self.installed.parent.mkdir(parents=True)
        self.install(STAND_IN)
        self.home = self.tmp / "home"
        self.home.mkdir(mode=0o700)
        self.private = self.home / ".local/lib/kestrava-tahsilat"

    def install(self, text):
        self.installed.write_text(text)
        self.installed.chmod(0o755)

    def launch(self, *args, home=None, env=None, as_nobody=False):
        env = {"HOME": str(home or self.home), "PATH": "/usr/bin:/bin", **(env or {})}
        command = [str(self.tmp / "usr/bin/kestrava-tahsilat"), *args]
        if as_nobody and os.geteuid() == 0:
            # Root is never refused a folder: permission paths run as an unprivileged user.
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       *command]
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)

    def give_to_nobody(self, *paths):
        if os.geteuid() == 0:
            for path in paths:
                os.chown(path, NOBODY, NOBODY)

    def test_the_launcher_links_neither_the_engine_nor_the_sealing(self):
        out = subprocess.run(["readelf", "-d", str(LAUNCHER)], capture_output=True, text=True,
                             check=True).stdout
        needed = [line.rsplit("[", 1)[1].rstrip("]") for line in out.splitlines()
                  if "(NEEDED)" in line]
        self.assertIn("libQt6Widgets.so.6", needed)
        self.assertEqual([name for name in needed if NOT_FOR_THE_LAUNCHER.match(name)], [])

    def test_the_first_start_makes_a_private_copy_and_runs_it_from_there(self):
        result = self.launch("-x")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, f"ran {self.private}/kestrava-tahsilat -x\n")
        for path, mode in ((self.private, 0o700), (self.private / "kestrava-tahsilat", 0o700)):
            self.assertEqual(stat.S_IMODE(os.lstat(path).st_mode), mode)
        self.assertEqual((self.private / "kestrava-tahsilat").read_text(), STAND_IN)

    def test_a_current_copy_is_left_as_it_is(self):
        self.launch()
        before = os.stat(self.private / "kestrava-tahsilat").st_ino
        self.assertEqual(self.launch().returncode, 0)
        self.assertEqual(os.stat(self.private / "kestrava-tahsilat").st_ino, before)

    def test_a_newer_installed_program_replaces_the_copy_and_keeps_the_login(self):
        self.launch()
        (self.private / "Bilgiler.ini").write_text("[Login]\nUsername=kasa@firma.example\n")
        newer = STAND_IN + "echo newer\n"
        self.install(newer)
        result = self.launch()
        self.assertEqual(result.stdout.splitlines()[-1], "newer")
        self.assertEqual((self.private / "kestrava-tahsilat").read_text(), newer)
        self.assertEqual(sorted(p.name for p in self.private.iterdir()),
                         ["Bilgiler.ini", "kestrava-tahsilat"])
        self.assertIn("kasa@firma.example", (self.private / "Bilgiler.ini").read_text())

    def test_a_change_of_the_same_size_is_noticed(self):
        self.launch()
        same_size = STAND_IN.replace("ran", "new")
        self.install(same_size)
        self.assertEqual(self.launch().stdout, f"new {self.private}/kestrava-tahsilat \n")
        self.assertEqual((self.private / "kestrava-tahsilat").read_text(), same_size)

    def test_a_loose_private_folder_is_made_the_users_alone(self):
        self.private.mkdir(parents=True)
        self.private.chmod(0o755)
        self.assertEqual(self.launch().returncode, 0)
        self.assertEqual(stat.S_IMODE(os.lstat(self.private).st_mode), 0o700)

    def test_a_copy_that_is_a_link_is_replaced_not_written_through(self):
        self.private.mkdir(parents=True, mode=0o700)
        target = self.tmp / "elsewhere"
        target.write_text("someone else's file\n")
        (self.private / "kestrava-tahsilat").symlink_to(target)
        self.assertEqual(self.launch().returncode, 0)
        self.assertEqual(target.read_text(), "someone else's file\n")
        self.assertFalse((self.private / "kestrava-tahsilat").is_symlink())

    def test_unsafe_folders_on_the_way_are_refused(self):
        def link_as_private_folder():
            self.private.parent.mkdir(parents=True)
            (self.tmp / "elsewhere").mkdir()
            self.private.symlink_to(self.tmp / "elsewhere")

        def link_as_local():
            (self.tmp / "elsewhere").mkdir()
            (self.home / ".local").symlink_to(self.tmp / "elsewhere")

        def group_writable_lib():
            self.private.parent.mkdir(parents=True)
            self.private.parent.chmod(0o775)

        cases = [("the private folder is a link", link_as_private_folder),
                 ("~/.local is a link", link_as_local),
                 ("~/.local/lib is group-writable", group_writable_lib)]
        if os.geteuid() == 0:
            cases.append(("the private folder is another user's",
                          lambda: (self.private.mkdir(parents=True),
                                   os.chown(self.private, 12345, 12345))))
        for name, plant in cases:
            with self.subTest(name):
                self.setUp()
                plant()
                result = self.launch()
                self.assertEqual(result.returncode, 1)
                self.assertIn("güvenli değil", result.stderr)
                self.assertEqual(result.stdout, "")
                elsewhere = self.tmp / "elsewhere"
                if elsewhere.exists():
                    self.assertEqual(list(elsewhere.iterdir()), [])

    def test_a_missing_installation_is_named(self):
        self.installed.unlink()
        result = self.launch()
        self.assertEqual(result.returncode, 1)
        self.assertIn(str(self.installed), result.stderr)

    def test_common_refusals_are_told_in_turkish_whatever_the_language(self):
        def not_found():
            return {"home": self.tmp / "no-such-home"}

        def no_permission():
            # The user's own ~/.local that takes no new folder.
            (self.home / ".local").mkdir(mode=0o500)
            self.give_to_nobody(self.tmp, self.home, self.home / ".local")
            self.tmp.chmod(0o755)
            return {"as_nobody": True}

        def read_only():
            if os.geteuid() != 0:
                self.skipTest("a read-only mount needs root")
            local = self.home / ".local"
            local.mkdir(mode=0o700)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k,mode=700", "tmpfs",
                            str(local)], check=True)
            self.addCleanup(subprocess.run, ["umount", str(local)], check=True)
            return {}

        cases = [("not found", not_found, "bulunamadı", "No such file or directory"),
                 ("no permission", no_permission, "izin yok", "Permission denied"),
                 ("read-only", read_only, "dosya sistemi salt okunur", "Read-only file system")]
        for name, plant, turkish, system in cases:
            for language in ("C", "tr_TR.UTF-8"):
                with self.subTest(name, LANG=language):
                    self.setUp()
                    result = self.launch(env={"LANG": language, "LC_ALL": language}, **plant())
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(f": {turkish}", result.stderr)
                    self.assertNotIn(system, result.stderr)
                    self.assertNotIn("sistemin iletisi", result.stderr)

    def test_another_users_home_as_home_is_not_to_be_removed(self):
        if os.geteuid() != 0:
            self.skipTest("making another user's home needs root")
        for mode in (0o755, 0o700):
            with self.subTest(mode=oct(mode)):
                self.setUp()
                another = self.tmp / "another"
                another.mkdir(mode=mode)
                another.chmod(mode)
                os.chown(another, 12345, 12345)
                self.give_to_nobody(self.tmp)
                self.tmp.chmod(0o755)
                result = self.launch(home=another, as_nobody=True)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"ev klasörü olarak verilen {another} başka bir kullanıcıya ait",
                              result.stderr)
                self.assertIn("bu klasöre dokunmayın", result.stderr)
                self.assertNotIn("kaldırın", result.stderr)
                self.assertEqual(list(another.iterdir()), [])

    def test_a_display_that_does_not_answer_is_no_display(self):
        self.installed.unlink()
        # Bound but never listening: a compositor's socket whose compositor has gone.
        refusing = socket.socket(socket.AF_UNIX)
        self.addCleanup(refusing.close)
        refusing.bind(str(self.tmp / "wayland-refuses"))
        cases = [("DISPLAY unset", {}),
                 ("DISPLAY empty", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}),
                 ("a Wayland socket that refuses, no DISPLAY",
                  {"WAYLAND_DISPLAY": "wayland-refuses", "XDG_RUNTIME_DIR": str(self.tmp)})]
        for name, env in cases:
            with self.subTest(name):
                result = self.launch(env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("kurulumu eksik", result.stderr)
                self.assertNotIn("qt.qpa", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
