#!/usr/bin/python3
"""installed_package.py ROOT NEWER_DEB NEWER_VERSION: the installed package as cashiers meet it.

ROOT is a Debian 12 root with the package installed by apt-get and the users kasa1, kasa2 and
kasa3 (see scripts/test-package, which mounts /proc, /dev and /tmp/.X11-unix there). The
program runs in ROOT as those users, on this host's Xvfb and openbox, against the portal double
on 127.0.0.1 (the root shares this host's network). There is no session bus: the key-file case.
"""

import hashlib
import os
import shlex
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from gui_session import GuiSession, stop_process, wait_for  # noqa: E402

ROOT = Path(sys.argv[1])
NEWER_DEB = sys.argv[2]
NEWER_VERSION = sys.argv[3]
HOST = "portal.kestrava.test"
TITLE = "Kestrava Tahsilat"
DESKTOP_ID = "example.kestrava.tahsilat"
INSTALLED = ROOT / "usr/lib/kestrava-tahsilat/kestrava-tahsilat"
# Typed into the program's dialogs by xdotool, which now and then loses a non-ASCII letter (it
# remaps a key for each one), so these are ASCII; Turkish passwords are in the end-to-end tests.
CASHIERS = {"kasa1": (2001, "kasa1@firma.example", "Birinci-Sifre-1"),
            "kasa2": (2002, "kasa2@firma.example", "Ikinci-Sifre-2")}


def desktop_entry():
    entry = {}
    for line in (ROOT / f"usr/share/applications/{DESKTOP_ID}.desktop").read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def exec_line():
    """The desktop entry's Exec command, without field codes."""
    return [word for word in shlex.split(desktop_entry()["Exec"]) if not word.startswith("%")]


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def private_folder(user):
    return ROOT / "home" / user / ".local/lib/kestrava-tahsilat"


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = GuiSession(portal_host=HOST).__enter__()
        cls.double = cls.session.double
        cls.logs = Path(tempfile.mkdtemp(prefix="installed-package-", dir=cls.session.tmp))

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    # --- running things in the root

    def user_command(self, user, uid, command, display=True):
        env = {
            "HOME": f"/home/{user}", "USER": user, "LOGNAME": user, "LANG": "C.UTF-8",
            "PATH": "/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR": f"/run/user/{uid}",
            # No session bus: the sealing key goes to the key file.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent-bus",
            "QT_QPA_PLATFORM": "xcb", "NO_AT_BRIDGE": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": self.session.env["QTWEBENGINE_CHROMIUM_FLAGS"],
            # The engine's sandbox needs user namespaces, which this container does not give.
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
        }
        if display:
            env["DISPLAY"] = self.session.display
        return ["chroot", f"--userspec={uid}:{uid}", f"--groups={uid}", str(ROOT),
                "/usr/bin/env", "-i", *(f"{k}={v}" for k, v in env.items()), *command]

    def start(self, user, uid, display=True):
        """Starts the desktop entry's command as user; its output goes to a log of its own."""
        log = open(self.logs / f"{user}.log", "ab")
        process = self.session.popen(self.user_command(user, uid, exec_line(), display),
                                     stdout=log, stderr=subprocess.STDOUT)
        process.log = self.logs / f"{user}.log"
        log.close()
        self.addCleanup(stop_process, process)
        return process

    def run_as(self, user, uid, command):
        return subprocess.run(self.user_command(user, uid, command, display=False),
                              capture_output=True, timeout=30)

    def start_page(self, since):
        return wait_for(lambda: self.double.events(since, kind="load", path="/", host=HOST,
                                                   top=True), 40, message="start page")[0]

    def filled(self, since, user_name, password):
        """The start page shows user_name and password in its fields."""
        try:
            return wait_for(lambda: [e for e in self.double.events(since, path="/", host=HOST)
                                     if (e["user_name"], e["password"]) == (user_name, password)],
                            30, message=f"fields filled with {user_name}")
        except TimeoutError:
            seen = {(e["user_name"], e["password"])
                    for e in self.double.events(since, path="/", host=HOST)}
            raise AssertionError(f"fields never held {(user_name, password)}; seen: {seen}")

    def only_window(self):
        windows = wait_for(lambda: self.session.find_windows(TITLE), 40, message="the window")
        self.assertEqual(len(windows), 1, windows)
        return windows[0]

    def type_into(self, title, text):
        box = self.session.find_window(title, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("type", "--delay", "30", text)
        self.session.xdotool("key", "Return")

    def save_login_through_the_menu(self, wid, user_name, password):
        # Ayarlar, then its first item, Kullanıcı Bilgileri, from the keyboard.
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
        self.session.xdotool("key", "Down", "Return")
        self.type_into("Kullanıcı Adı", user_name)
        self.type_into("Şifre", password)

    def screenshot(self, name):
        """Saves the screen in $KESTRAVA_SCREENSHOTS, when that is set, to look at later."""
        folder = os.environ.get("KESTRAVA_SCREENSHOTS")
        if folder:
            time.sleep(1)  # let the page paint
            Path(folder).mkdir(parents=True, exist_ok=True)
            self.session.screenshot(Path(folder) / name)

    def stop(self, process):
        stop_process(process)
        wait_for(lambda: not self.session.find_windows(TITLE), 15, message="window closed")

    # --- the cashiers' day, in order

    def test_1_each_cashier_saves_a_login_through_the_menu_and_finds_it_filled(self):
        entry = desktop_entry()
        for user, (uid, user_name, password) in CASHIERS.items():
            with self.subTest(user=user):
                since = self.double.last_seq()
                program = self.start(user, uid)
                wid = self.only_window()
                self.start_page(since)
                # The desktop matches the window to its entry by class; the icon is the window's.
                wm_class = self.session.x_command(["xprop", "-id", str(wid), "WM_CLASS"]).stdout
                self.assertEqual(wm_class.split("=")[1].split(",")[-1].strip().strip('"'),
                                 entry["StartupWMClass"])
                icon = self.session.x_command(["xprop", "-id", str(wid), "_NET_WM_ICON"]).stdout
                self.assertIn("Icon (16 x 16)", icon)

                self.save_login_through_the_menu(wid, user_name, password)
                saved = private_folder(user) / "Bilgiler.ini"
                wait_for(saved.exists, 15, message=f"{saved} written")
                self.stop(program)

                since = self.double.last_seq()
                program = self.start(user, uid)
                self.filled(since, user_name, password)
                self.screenshot(f"{user}-filled.png")
                self.stop(program)

    def test_2_each_login_is_its_cashiers_alone(self):
        for user, (uid, _, password) in CASHIERS.items():
            with self.subTest(user=user):
                folder, saved = private_folder(user), private_folder(user) / "Bilgiler.ini"
                for path, mode in ((folder, 0o700), (saved, None)):
                    status = os.lstat(path)
                    self.assertEqual(status.st_uid, uid)
                    if mode is not None:
                        self.assertEqual(stat.S_IMODE(status.st_mode), mode)
                    else:
                        self.assertEqual(stat.S_IMODE(status.st_mode) & 0o077, 0)
                self.assertNotIn(password.encode(), saved.read_bytes())
                for other, (other_uid, _, _) in CASHIERS.items():
                    if other != user:
                        peek = self.run_as(other, other_uid, ["cat", f"/home/{user}/.local/lib/"
                                                              "kestrava-tahsilat/Bilgiler.ini"])
                        self.assertNotEqual(peek.returncode, 0)
                        self.assertEqual(peek.stdout, b"")

    def test_3_an_upgrade_keeps_every_login(self):
        copies = {user: digest(private_folder(user) / "kestrava-tahsilat") for user in CASHIERS}
        subprocess.run(["chroot", str(ROOT), "apt-get", "install", "-y", "-qq", NEWER_DEB],
                       check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        version = subprocess.run(["chroot", str(ROOT), "dpkg-query", "-W", "-f=${Version}",
                                  "kestrava-tahsilat"], capture_output=True, text=True).stdout
        self.assertEqual(version, f"{NEWER_VERSION}-1")
        for user, (uid, user_name, password) in CASHIERS.items():
            with self.subTest(user=user):
                since = self.double.last_seq()
                program = self.start(user, uid)
                self.filled(since, user_name, password)
                self.stop(program)
                # The user's copy is the newer program now.
                copy = digest(private_folder(user) / "kestrava-tahsilat")
                self.assertNotEqual(copy, copies[user])
                self.assertEqual(copy, digest(INSTALLED))

    def test_4_a_second_start_brings_back_the_users_one_window(self):
        user, (uid, user_name, password) = next(iter(CASHIERS.items()))
        since = self.double.last_seq()
        first = self.start(user, uid)
        wid = self.only_window()
        self.filled(since, user_name, password)
        requests = self.double.last_seq()
        second = self.start(user, uid)
        self.assertEqual(second.wait(30), 0)
        self.assertEqual(self.session.find_windows(TITLE), [wid])
        self.assertIsNone(first.poll())
        self.assertEqual(self.double.requests(requests), [])
        # One window per user: another cashier at the same time gets a window of their own.
        other, (other_uid, other_name, other_password) = list(CASHIERS.items())[1]
        since = self.double.last_seq()
        self.start(other, other_uid)
        self.filled(since, other_name, other_password)
        self.assertEqual(len(self.session.find_windows(TITLE)), 2)

    # --- a home the launcher cannot use

    def launch_error(self, user, uid, display=True):
        """Starts as user where the launcher must refuse; returns its message."""
        wait_for(lambda: not self.session.find_windows(TITLE), 15, message="no window open")
        since = self.double.last_seq()
        launcher = self.start(user, uid, display)
        if display:
            box = self.session.find_window(TITLE, 20)
            self.screenshot(f"{user}-launch-error.png")
            width, height = self.session.window_geometry(box)[2:]
            self.assertLess((width, height), self.session.screen_size())
            self.session.xdotool("windowactivate", "--sync", box)
            self.session.xdotool("key", "Return")
        self.assertEqual(launcher.wait(20), 1)
        self.assertEqual(self.double.requests(since), [])
        return launcher.log.read_text()

    def mounted_home(self, options):
        home = ROOT / "home/kasa3"
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"{options},mode=0700,uid=2003,gid=2003",
                        "kasa3-home", str(home)], check=True)
        self.addCleanup(subprocess.run, ["umount", str(home)], check=True)
        return home

    def test_5_a_noexec_home_gets_a_message_box(self):
        self.mounted_home("noexec,size=64m")
        self.assertIn("noexec", self.launch_error("kasa3", 2003))

    def test_5b_a_read_only_home_is_told_in_turkish(self):
        self.mounted_home("ro,size=64m")
        message = self.launch_error("kasa3", 2003, display=False)
        self.assertIn("/home/kasa3/.local: dosya sistemi salt okunur", message)
        # Whatever the session's language: no English text of the system's after it.
        self.assertNotIn("Read-only file system", message)

    def test_6_a_full_home_gets_a_message_box_and_keeps_no_half_copy(self):
        home = self.mounted_home("size=128k")
        self.assertIn("yer kalmadı", self.launch_error("kasa3", 2003))
        self.assertEqual([p.name for p in (home / ".local/lib/kestrava-tahsilat").iterdir()], [])

    def test_7_a_planted_link_or_foreign_folder_is_refused(self):
        home = ROOT / "home/kasa3"
        lib = home / ".local/lib"
        lib.mkdir(parents=True)
        elsewhere = ROOT / "tmp/kasa3-elsewhere"
        elsewhere.mkdir()
        for path in (home / ".local", lib, elsewhere):
            os.chown(path, 2003, 2003)
        cases = (("a link", lambda: (lib / "kestrava-tahsilat").symlink_to("/tmp/kasa3-elsewhere")),
                 ("a folder of another user", lambda: os.chown(lib, 2001, 2001)))
        for name, plant in cases:
            with self.subTest(name):
                plant()
                self.assertIn("güvenli değil", self.launch_error("kasa3", 2003, display=False))
                self.assertEqual(list(elsewhere.iterdir()), [])

    def test_8_without_the_gl_driver_the_program_draws_in_software(self):
        # Last: the root keeps no GL driver afterwards.
        subprocess.run(["chroot", str(ROOT), "dpkg", "--remove", "--force-depends",
                        "libgl1-mesa-dri"], check=True, capture_output=True, timeout=120)
        self.assertFalse((ROOT / "usr/lib/x86_64-linux-gnu/dri/swrast_dri.so").exists())
        user, (uid, user_name, password) = next(iter(CASHIERS.items()))
        wait_for(lambda: not self.session.find_windows(TITLE), 15, message="no window open")
        since = self.double.last_seq()
        program = self.start(user, uid)
        self.filled(since, user_name, password)
        self.only_window()
        self.screenshot(f"{user}-software-drawing.png")
        self.assertIsNone(program.poll(), program.log.read_text()[-2000:])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
