#!/usr/bin/python3
"""fleet_upgrade.py CACHE DEB NEWER_DEB: cashier desktops that take the package from the firm's
signed repository and new versions by unattended-upgrades.

Run by scripts/test-package as root. CACHE holds the clean Debian 12 root (CACHE/base) that
scripts/test-package keeps; this test keeps beside it one more layer with unattended-upgrades and
the package's dependencies (CACHE/fleet-*, remade when the dependencies change), and runs each
desktop in a fresh overlay on those two. The repository is laid out by scripts/publish-repository
with a throwaway key and served over HTTP on 127.0.0.1 (the roots share this host's network);
the program runs as cashiers on this host's Xvfb and openbox against the portal double. The
desktops' Debian sources are left out: everything else they need is in the layer already.
"""

import hashlib
import http.server
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from functools import partial
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from gui_session import GuiSession, stop_process, wait_for  # noqa: E402

CACHE, DEB, NEWER_DEB = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
SOURCES = Path(__file__).resolve().parent.parent.parent
PUBLISH = SOURCES / "scripts/publish-repository"
HOST = "portal.kestrava.test"
TITLE = "Kestrava Tahsilat"
PROGRAM = "usr/lib/kestrava-tahsilat/kestrava-tahsilat"
KEYRING = "/etc/apt/keyrings/kestrava-tahsilat-archive-keyring.gpg"
EXAMPLE = "usr/share/doc/kestrava-tahsilat/examples/52kestrava-tahsilat-unattended-upgrades"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# One cashier on each desktop; ASCII, as xdotool types them (Turkish ones are in the e2e tests).
DESKS = {"a": ("kasa1", 2001, "kasa1@firma.example", "Birinci-Sifre-1"),
         "b": ("kasa2", 2002, "kasa2@firma.example", "Ikinci-Sifre-2")}


def version_of(deb):
    return subprocess.run(["dpkg-deb", "-f", str(deb), "Version"], capture_output=True,
                          text=True, check=True).stdout.strip()


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def mount(*args):
    subprocess.run(["mount", *args], check=True)


# Every root still mounted, for an end from outside (see the end of this file).
OPEN_ROOTS = []


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Root:
    """A fresh overlay on the given lower layers, with /proc, /dev and the X11 sockets in it."""

    def __init__(self, work, lower):
        self.work = work
        for name in ("upper", "overlay-work", "root"):
            (work / name).mkdir(parents=True)
        self.path = work / "root"
        self.mounts = [self.path]
        OPEN_ROOTS.append(self)
        mount("-t", "overlay", "overlay", "-o",
              f"lowerdir={lower},upperdir={work / 'upper'},workdir={work / 'overlay-work'}",
              str(self.path))
        mount("-t", "proc", "proc", str(self.path / "proc"))
        self.mounts.append(self.path / "proc")
        mount("--rbind", "/dev", str(self.path / "dev"))
        mount("--make-rslave", str(self.path / "dev"))
        self.mounts.append(self.path / "dev")
        (self.path / "tmp/.X11-unix").mkdir(parents=True, exist_ok=True)
        mount("--bind", "/tmp/.X11-unix", str(self.path / "tmp/.X11-unix"))
        self.mounts.append(self.path / "tmp/.X11-unix")
        (self.path / "tmp").chmod(0o1777)

    def bind(self, source, inside):
        mount("--bind", str(source), str(self.path / inside))
        self.mounts.append(self.path / inside)

    def close(self):
        for path in reversed(self.mounts):
            if subprocess.run(["umount", "-R", str(path)]).returncode != 0:
                subprocess.run(["umount", "-lR", str(path)])
        self.mounts = []
        if self in OPEN_ROOTS:
            OPEN_ROOTS.remove(self)

    def run(self, *command, check=True, timeout=300):
        result = subprocess.run(["chroot", str(self.path), *command], capture_output=True,
                                text=True, env=APT_ENV, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{command} ended with {result.returncode}:\n"
                                 f"{result.stdout}\n{result.stderr}")
        return result

    def installed_version(self):
        return self.run("dpkg-query", "-W", "-f=${Version}", "kestrava-tahsilat",
                        check=False).stdout

    def add_user(self, user, uid):
        with open(self.path / "etc/passwd", "a") as passwd:
            passwd.write(f"{user}:x:{uid}:{uid}::/home/{user}:/bin/sh\n")
        with open(self.path / "etc/group", "a") as group:
            group.write(f"{user}:x:{uid}:\n")
        for folder in (self.path / "home" / user, self.path / "run/user" / str(uid)):
            folder.mkdir(parents=True, mode=0o700)
            os.chown(folder, uid, uid)


def fleet_layer():
    """CACHE/fleet-*: the clean root plus unattended-upgrades and the package's dependencies,
    installed once (--no-install-recommends, as a lean desktop would have them)."""
    depends = subprocess.run(["dpkg-deb", "-f", str(DEB), "Depends"], capture_output=True,
                             text=True, check=True).stdout
    packages = sorted({re.sub(r"\(.*?\)", "", d).split("|")[0].strip()
                       for d in depends.split(",")} | {"unattended-upgrades"})
    stamp = hashlib.sha256(" ".join(packages).encode()).hexdigest()[:16]
    layer = CACHE / f"fleet-{stamp}"
    if (layer / ".complete").exists():
        return layer / "upper"
    for old in CACHE.glob("fleet-*"):
        shutil.rmtree(old)
    building = Path(tempfile.mkdtemp(prefix="fleet-layer-", dir=CACHE))
    root = Root(building, CACHE / "base")
    try:
        root.bind(CACHE / "archives", "var/cache/apt/archives")
        root.run("apt-get", "install", "-y", "-qq", "--no-install-recommends", *packages,
                 timeout=900)
        root.run("apt-get", "clean")
    finally:
        root.close()
    shutil.rmtree(building / "overlay-work")
    (building / "root").rmdir()
    building.rename(layer)
    (layer / ".complete").touch()
    return layer / "upper"


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.old, cls.newer = version_of(DEB), version_of(NEWER_DEB)
        cls.roots = {}
        cls.work = Path(tempfile.mkdtemp(prefix="kestrava-fleet-"))
        cls.session = GuiSession(portal_host=HOST).__enter__()
        try:
            cls.layers = f"{fleet_layer()}:{CACHE / 'base'}"
            cls.gnupg = cls.work / "gnupg"
            cls.gnupg.mkdir(mode=0o700)
            cls.key = cls.make_key("Firma Paket Deposu <repo@firma.invalid>")
            cls.other_key = cls.make_key("Someone Else <else@x.invalid>")
            # The web server's folder: the firm's repository, or what a test puts in its place.
            cls.web = cls.work / "web"
            cls.web.mkdir()
            cls.repository = cls.work / "repository"
            cls.publish(cls.repository, cls.key, DEB)
            cls.serve(cls.repository)
            cls.server = http.server.ThreadingHTTPServer(
                ("127.0.0.1", 0), partial(QuietHandler, directory=str(cls.web)))
            threading.Thread(target=cls.server.serve_forever, daemon=True).start()
            cls.url = f"http://127.0.0.1:{cls.server.server_address[1]}/kestrava"
            for desk, (user, uid, _, _) in DESKS.items():
                cls.roots[desk] = cls.desktop(desk)
                cls.roots[desk].add_user(user, uid)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.shutdown()
        for root in cls.roots.values():
            root.close()
        cls.session.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_key(cls, user):
        env = dict(os.environ, GNUPGHOME=str(cls.gnupg))
        subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", user, "ed25519",
                        "sign", "never"], env=env, check=True, capture_output=True)
        listing = subprocess.run(["gpg", "--with-colons", "--list-secret-keys", user], env=env,
                                 capture_output=True, text=True, check=True).stdout
        return re.search(r"^fpr:+([0-9A-F]{40}):", listing, re.M).group(1)

    @classmethod
    def publish(cls, repository, key, deb):
        subprocess.run([str(PUBLISH), "--key", key, "--deb", str(deb), str(repository)],
                       env=dict(os.environ, GNUPGHOME=str(cls.gnupg)), check=True,
                       capture_output=True)

    @classmethod
    def serve(cls, folder):
        link = cls.web / "kestrava"
        new = cls.web / "kestrava.new"
        new.symlink_to(folder)
        new.rename(link)

    @classmethod
    def desktop(cls, name):
        root = Root(cls.work / f"desk-{name}", cls.layers)
        cls.roots[name] = root
        # The firm's repository only (see the docstring).
        (root.path / "etc/apt/sources.list").write_text("")
        return root

    # --- the administrator's steps on one desktop, as the README gives them

    def add_repository(self, root):
        keyring = root.path / KEYRING.lstrip("/")
        keyring.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.repository / "kestrava-tahsilat-archive-keyring.gpg", keyring)
        (root.path / "etc/apt/sources.list.d/kestrava-tahsilat.list").write_text(
            f"deb [signed-by={KEYRING}] {self.url} bookworm main\n")

    def unattended_run(self, root):
        root.run("apt-get", "update")
        return root.run("unattended-upgrade", "-v")

    # --- the cashiers

    def user_command(self, desk, command):
        user, uid, _, _ = DESKS[desk]
        env = {
            "HOME": f"/home/{user}", "USER": user, "LOGNAME": user, "LANG": "C.UTF-8",
            "PATH": "/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR": f"/run/user/{uid}",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent-bus",
            "QT_QPA_PLATFORM": "xcb", "NO_AT_BRIDGE": "1", "DISPLAY": self.session.display,
            "QTWEBENGINE_CHROMIUM_FLAGS": self.session.env["QTWEBENGINE_CHROMIUM_FLAGS"],
            # The engine's sandbox needs user namespaces, which this container does not give.
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
        }
        return ["chroot", f"--userspec={uid}:{uid}", f"--groups={uid}",
                str(self.roots[desk].path), "/usr/bin/env", "-i",
                *(f"{k}={v}" for k, v in env.items()), *command]

    def start(self, desk):
        log = open(self.work / f"desk-{desk}.log", "ab")
        process = self.session.popen(self.user_command(desk, ["kestrava-tahsilat"]), stdout=log,
                                     stderr=subprocess.STDOUT)
        log.close()
        self.addCleanup(stop_process, process)
        return process

    def stop(self, process):
        windows = len(self.session.find_windows(TITLE))
        stop_process(process)
        wait_for(lambda: len(self.session.find_windows(TITLE)) < windows, 15,
                 message="window closed")

    def private_copy(self, desk):
        return self.roots[desk].path / "home" / DESKS[desk][0] / ".local/lib/kestrava-tahsilat"

    def filled(self, since, desk):
        _, _, user_name, password = DESKS[desk]
        return wait_for(lambda: [e for e in self.session.double.events(since, path="/", host=HOST)
                                 if (e["user_name"], e["password"]) == (user_name, password)],
                        40, message=f"fields filled with {user_name}")

    def type_into(self, title, text):
        box = self.session.find_window(title, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("type", "--delay", "30", text)
        self.session.xdotool("key", "Return")

    def save_login(self, desk):
        _, _, user_name, password = DESKS[desk]
        since = self.session.double.last_seq()
        program = self.start(desk)
        wid = wait_for(lambda: self.session.find_windows(TITLE), 40, message="the window")[0]
        wait_for(lambda: self.session.double.events(since, kind="load", path="/", host=HOST,
                                                    top=True), 40, message="start page")
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
        self.session.xdotool("key", "Down", "Return")
        self.type_into("Kullanıcı Adı", user_name)
        self.type_into("Şifre", password)
        saved = self.private_copy(desk) / "Bilgiler.ini"
        wait_for(saved.exists, 15, message=f"{saved} written")
        self.stop(program)

    def start_and_see_filled(self, desk):
        """Starts the cashier's program; returns it once the login is filled in."""
        since = self.session.double.last_seq()
        program = self.start(desk)
        self.filled(since, desk)
        return program

    # --- the firm's day, in order

    def test_1_each_desktop_installs_from_the_repository_and_its_cashier_saves_a_login(self):
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.add_repository(root)
                root.run("apt-get", "update")
                root.run("apt-get", "install", "-y", "--no-install-recommends",
                         "kestrava-tahsilat")
                self.assertEqual(root.installed_version(), self.old)
                # Qt's own dialogs speak Turkish also without the recommended packages.
                self.assertTrue((root.path / "usr/share/qt6/translations/qtbase_tr.qm").exists())
                shutil.copy(root.path / EXAMPLE,
                            root.path / "etc/apt/apt.conf.d/52kestrava-tahsilat")
                self.save_login(desk)

    def test_2_an_unattended_run_installs_the_newer_version_under_a_running_program(self):
        self.publish(self.repository, self.key, NEWER_DEB)
        old_program = digest(self.roots["a"].path / PROGRAM)
        running = self.start_and_see_filled("a")
        copy = self.private_copy("a") / "kestrava-tahsilat"
        before = os.stat(copy)
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.unattended_run(root)
                self.assertEqual(root.installed_version(), self.newer)
        new_program = digest(self.roots["a"].path / PROGRAM)
        self.assertNotEqual(new_program, old_program)
        # The running program was not disturbed: its copy is the same file, and it answers.
        self.assertIsNone(running.poll())
        after = os.stat(copy)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(digest(f"/proc/{running.pid}/exe"), old_program)
        since = self.session.double.last_seq()
        wid = self.session.find_windows(TITLE)[0]
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("key", "F5")
        self.filled(since, "a")
        self.stop(running)
        # The next start runs the new version, with the login kept, on each desktop.
        for desk in self.roots:
            with self.subTest(desk=desk):
                program = self.start_and_see_filled(desk)
                self.assertEqual(digest(f"/proc/{program.pid}/exe"), new_program)
                self.stop(program)

    def test_3_a_rolled_back_version_is_kept_and_the_copy_follows_it_down(self):
        means = {
            "a": lambda root: root.run("apt-mark", "hold", "kestrava-tahsilat"),
            "b": lambda root: (root.path / "etc/apt/preferences.d/kestrava-tahsilat").write_text(
                f"Package: kestrava-tahsilat\nPin: version {self.old}\nPin-Priority: 1001\n"),
        }
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                root.run("apt-get", "install", "-y", "--allow-downgrades",
                         f"kestrava-tahsilat={self.old}")
                means[desk](root)
                self.unattended_run(root)
                self.assertEqual(root.installed_version(), self.old)
                old_program = digest(root.path / PROGRAM)
                program = self.start_and_see_filled(desk)
                self.assertEqual(digest(f"/proc/{program.pid}/exe"), old_program)
                self.stop(program)

    def test_4_a_repository_signed_by_another_key_or_unsigned_is_refused(self):
        # A desktop back on the newest signed version, with the firm's lists.
        root = self.roots["a"]
        root.run("apt-mark", "unhold", "kestrava-tahsilat")
        self.unattended_run(root)
        self.assertEqual(root.installed_version(), self.newer)
        # Someone puts a newer package on the server, signed with another key.
        forged_version = re.sub(r"^(\d+\.\d+\.)(\d+)", lambda m: m[1] + str(int(m[2]) + 1),
                                self.newer)
        forged = self.work / "forged"
        shutil.copytree(self.repository, forged, symlinks=True)
        self.publish(forged, self.other_key, self.repackaged(NEWER_DEB, forged_version))
        self.serve(forged)
        update = root.run("apt-get", "update", check=False)
        self.assertIn("NO_PUBKEY", update.stdout + update.stderr)
        self.assertEqual(root.run("apt-get", "update", "--error-on=any", check=False).returncode,
                         100)
        root.run("unattended-upgrade", "-v")
        self.assertEqual(root.installed_version(), self.newer)
        self.assertNotIn(forged_version, root.run("apt-cache", "madison",
                                                  "kestrava-tahsilat").stdout)
        # A new desktop is refused the forged repository, and an unsigned one, outright.
        unsigned = self.work / "unsigned"
        shutil.copytree(self.repository, unsigned, symlinks=True)
        for name in ("InRelease", "Release.gpg"):
            (unsigned / "dists/bookworm" / name).unlink()
        for name, folder in (("another key", forged), ("unsigned", unsigned)):
            with self.subTest(name):
                self.serve(folder)
                fresh = self.desktop(f"fresh-{name.replace(' ', '-')}")
                self.add_repository(fresh)
                self.assertEqual(fresh.run("apt-get", "update", check=False).returncode, 100)
                install = fresh.run("apt-get", "install", "-y", "kestrava-tahsilat", check=False)
                self.assertEqual(install.returncode, 100)
                self.assertEqual(fresh.installed_version(), "")

    def repackaged(self, deb, version):
        """The same package under another version, as a forger would make it."""
        folder = self.work / f"repack-{version}"
        subprocess.run(["dpkg-deb", "-R", str(deb), str(folder)], check=True)
        control = folder / "DEBIAN/control"
        control.write_text(re.sub(r"(?m)^Version: .*$", f"Version: {version}",
                                  control.read_text()))
        out = self.work / f"kestrava-tahsilat_{version}_amd64.deb"
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", str(folder), str(out)],
                       check=True, capture_output=True)
        return out


if __name__ == "__main__":
    def end_now(number, frame):
        # unittest would count an exit raised here as one test's error and go on: unmount
        # everything and end at once (the session's helpers end with this process).
        for root in list(OPEN_ROOTS):
            root.close()
        if hasattr(Fleet, "work"):
            shutil.rmtree(Fleet.work, ignore_errors=True)
        os._exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, end_now)
    started = time.monotonic()
    result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    print(f"fleet_upgrade.py: {time.monotonic() - started:.0f} s")
    sys.exit(0 if result.wasSuccessful() else 1)
