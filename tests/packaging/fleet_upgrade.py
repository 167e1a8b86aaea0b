#!/usr/bin/python3
"""fleet_upgrade.py CACHE DEB NEWER_DEB: the README's fleet path, its very blocks, from the first
publish to the purge, on cashier desktops that take the package from the firm's signed
repository and new versions by unattended-upgrades.

Run by scripts/test-package as root. The README's blocks marked "```sh fleet-step NAME" are run
as they stand: the administrator's on this host (in a folder of their own, with a gpg home whose
gpg.conf gives an empty passphrase where gpg would ask), the desktops' as root in the roots, each
cashier's in that cashier's session. Only the placeholders the README names are replaced: the
fingerprints, the package file, the web server's folder, the repository's address (an https://
server on 127.0.0.1 whose certificate is from a throwaway CA, the README's firm CA) and the
version to go back to. The key file and the CA reach each desktop as the README says they must:
by the administrator's own means, here a copy into root's home.

CACHE holds the clean Debian 12 root (CACHE/base) that scripts/test-package keeps; this test keeps
beside it one more layer with the package's dependencies and what the README's blocks install
from Debian (CACHE/fleet-*, remade when that list changes), and runs each desktop in a fresh
overlay on those two. The desktops' Debian sources are left out: what they would fetch from
Debian is in the layer already. Desktop "a" has a login keyring (gnome-keyring, which the
package recommends, in each cashier's session), desktop "b" none (the key file); two cashiers
each. The program runs on this host's Xvfb and openbox against the portal double.
"""

import hashlib
import http.server
import os
import re
import shutil
import signal
import ssl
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

# From the command line (see the end of this file).
CACHE = DEB = NEWER_DEB = None
SOURCES = Path(__file__).resolve().parent.parent.parent
README = SOURCES / "README.md"
HOST = "portal.kestrava.test"
TITLE = "Kestrava Tahsilat"
PROGRAM = "usr/lib/kestrava-tahsilat/kestrava-tahsilat"
KEY_FILE = "kestrava-tahsilat-archive-keyring.gpg"
KEYRING = f"etc/apt/keyrings/{KEY_FILE}"
COPY = "/.local/lib/kestrava-tahsilat/kestrava-tahsilat"
# What the README's blocks make on a desktop, each to be gone after its purge.
SYSTEM_FILES = ["etc/apt/sources.list.d/kestrava-tahsilat.list", KEYRING,
                "etc/apt/apt.conf.d/52kestrava-tahsilat-unattended-upgrades",
                "etc/apt/preferences.d/kestrava-tahsilat"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
KEYRING_PASSWORD = "oturum-sifresi"
# Two cashiers on each desktop; ASCII, as xdotool types them (Turkish ones are in the e2e tests).
CASHIERS = {"kasa1": ("a", 2001, "kasa1@firma.example", "Birinci-Sifre-1"),
            "kasa2": ("a", 2002, "kasa2@firma.example", "Ikinci-Sifre-2"),
            "kasa3": ("b", 2003, "kasa3@firma.example", "Ucuncu-Sifre-3"),
            "kasa4": ("b", 2004, "kasa4@firma.example", "Dorduncu-Sifre-4")}
WITH_KEYRING = {"a": True, "b": False}
# The cashier's session on a keyring desktop: the login opens the login keyring.
KEYRING_SESSION = """
printf %s "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for try in $(seq 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q true; then
        exec "$@"
    fi
    sleep 0.1
done
echo "the keyring did not start" >&2
exit 125
"""
# Folders the XDG layout gives every home, which may stay (empty) after the removal.
XDG_FOLDERS = {".local", ".local/lib", ".local/share", ".cache"}
# What stays in a home by the README: Mesa's shader cache, which every program that draws with
# OpenGL shares, and, on a keyring desktop, the keyring's own files.
SHARED = {"a": (".cache/mesa_shader_cache", ".local/share/keyrings"),
          "b": (".cache/mesa_shader_cache",)}


# Every block of the README's fleet path, each run below; the README has these and no others.
STEPS = ("signing-key", "publish", "check-key-file", "desktop-prepare", "desktop-firm-ca",
         "desktop-key", "desktop-install", "desktop-check-updates", "new-signing-key",
         "new-key-file", "desktop-both-keys", "publish-new-key", "desktop-roll-back",
         "desktop-hold", "desktop-pin", "desktop-purge", "cashier-remove")


def readme_steps(readme=README):
    """The README's marked blocks, by name, in the README's order."""
    steps = {}
    for name, text in re.findall(r"^```sh fleet-step ([\w-]+)\n(.*?)^```$", readme.read_text(),
                                 re.M | re.S):
        if name in steps:
            raise AssertionError(f"README: two blocks named {name}")
        steps[name] = text
    return steps


def version_of(deb):
    return subprocess.run(["dpkg-deb", "-f", str(deb), "Version"], capture_output=True,
                          text=True, check=True).stdout.strip()


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def mount(*args):
    subprocess.run(["mount", *args], check=True)


def ended(result, code=0):
    """Asserts a step's exit code; returns its output."""
    if result.returncode != code:
        raise AssertionError(f"ended with {result.returncode}, not {code}:\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.stdout + result.stderr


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

    def as_root(self, text):
        """A README block as root's shell on the desktop runs it, in root's home."""
        return self.run("/usr/bin/env", "-C", "/root", "HOME=/root", "/bin/sh", "-ec", text,
                        check=False)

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
    """CACHE/fleet-*: the clean root plus the package's dependencies, what it recommends and
    what the README's blocks take from Debian, installed once (--no-install-recommends)."""
    depends = subprocess.run(["dpkg-deb", "-f", str(DEB), "Depends", "Recommends"],
                             capture_output=True, text=True, check=True).stdout
    fields = re.sub(r"^\w+: ", "", depends, flags=re.M).replace("\n", ",")
    packages = sorted({re.sub(r"\(.*?\)", "", d).split("|")[0].strip()
                       for d in fields.split(",") if d.strip()}
                      # desktop-prepare, desktop-install; the session bus a keyring needs.
                      | {"unattended-upgrades", "ca-certificates", "gpg", "libsecret-tools",
                         "dbus", "dbus-x11"})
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


def raised(version, by):
    """version with its last number raised by `by`: 1.0.1-1 -> 1.0.3-1."""
    return re.sub(r"^(\d+\.\d+\.)(\d+)", lambda m: m[1] + str(int(m[2]) + by), version)


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.old, cls.newer = version_of(DEB), version_of(NEWER_DEB)
        cls.steps = readme_steps()
        if set(cls.steps) != set(STEPS):
            raise AssertionError(f"README: blocks {sorted(set(cls.steps) ^ set(STEPS))} are "
                                 "in the README or in this test alone")
        cls.roots = {}
        cls.work = Path(tempfile.mkdtemp(prefix="kestrava-fleet-"))
        try:
            cls.session = GuiSession(portal_host=HOST).__enter__()
            cls.layers = f"{fleet_layer()}:{CACHE / 'base'}"
            # The administrator's machine: these sources' scripts, their own gpg home.
            cls.admin = cls.work / "admin"
            cls.admin.mkdir()
            (cls.admin / "scripts").symlink_to(SOURCES / "scripts")
            cls.gnupg = cls.gpg_home("gnupg")
            cls.forger = cls.gpg_home("forger")
            cls.srv = cls.work / "srv/kestrava"
            cls.web = cls.work / "web"
            cls.web.mkdir()
            cls.serve(cls.srv)
            cls.start_server()
            cls.placeholders = {
                "https://paket.firma.example/kestrava": cls.url,
                "/srv/www/kestrava": str(cls.srv),
                "build/kestrava-tahsilat_1.0.0-1_amd64.deb": str(DEB),
                "1.0.0-1": cls.old,
            }
            for user, (desk, uid, _, _) in CASHIERS.items():
                if desk not in cls.roots:
                    cls.desktop(desk)
                cls.roots[desk].add_user(user, uid)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.shutdown()
        for root in list(cls.roots.values()):
            root.close()
        for home in ("gnupg", "forger"):
            subprocess.run(["gpgconf", "--kill", "gpg-agent"], capture_output=True,
                           env=dict(os.environ, GNUPGHOME=str(cls.work / home)))
        if hasattr(cls, "session"):
            cls.session.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def gpg_home(cls, name):
        home = cls.work / name
        home.mkdir(mode=0o700)
        # Where gpg would ask a person for the key's passphrase: an empty one, without asking.
        (home / "gpg.conf").write_text("batch\npinentry-mode loopback\npassphrase\n")
        return home

    @classmethod
    def start_server(cls):
        """An https:// server on 127.0.0.1 with a certificate from a CA of the test's own (and
        one from a CA that no desktop knows)."""
        tls = cls.work / "tls"
        tls.mkdir()
        openssl = partial(subprocess.run, check=True, capture_output=True, cwd=tls)
        (tls / "ext").write_text("subjectAltName=IP:127.0.0.1\n")
        for ca in ("firma-ca", "other-ca"):
            openssl(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-nodes", "-keyout", f"{ca}.key", "-out",
                     f"{ca}.crt", "-days", "2", "-subj", f"/CN={ca}"])
            openssl(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-keyout", f"server-{ca}.key", "-out", "server.csr",
                     "-subj", "/CN=127.0.0.1"])
            openssl(["openssl", "x509", "-req", "-in", "server.csr", "-CA", f"{ca}.crt",
                     "-CAkey", f"{ca}.key", "-CAcreateserial", "-days", "2", "-extfile", "ext",
                     "-out", f"server-{ca}.crt"])
        cls.ca = tls / "firma-ca.crt"
        cls.listen("firma-ca", 0)
        cls.url = f"https://127.0.0.1:{cls.server.server_address[1]}/kestrava"

    @classmethod
    def listen(cls, ca, port):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls = cls.work / "tls"
        context.load_cert_chain(tls / f"server-{ca}.crt", tls / f"server-{ca}.key")
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), partial(QuietHandler, directory=str(cls.web)))
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def stop_server(cls):
        cls.server.shutdown()
        cls.server.server_close()
        del cls.server

    @classmethod
    def serve(cls, folder):
        """What the web server gives as the repository: the firm's, or what a test puts there."""
        link = cls.web / "kestrava"
        new = cls.web / "kestrava.new"
        new.symlink_to(folder)
        new.rename(link)

    @classmethod
    def desktop(cls, name):
        root = Root(cls.work / f"desk-{name}", cls.layers)
        cls.roots[name] = root
        # No Debian sources (see the docstring).
        (root.path / "etc/apt/sources.list").write_text("")
        return root

    @classmethod
    def fingerprints(cls, home):
        listing = subprocess.run(["gpg", "--with-colons", "--list-secret-keys"],
                                 env=dict(os.environ, GNUPGHOME=str(home)),
                                 capture_output=True, text=True, check=True).stdout
        return re.findall(r"^sec:.*\nfpr:+([0-9A-F]{40}):", listing, re.M)

    # --- the README's blocks

    @classmethod
    def step(cls, name, **more):
        """The README's block with the placeholders it names replaced."""
        if name not in STEPS or name not in cls.steps:
            raise AssertionError(f"README: no block marked fleet-step {name}")
        values = dict(cls.placeholders, **more)
        pattern = "|".join(re.escape(p) for p in sorted(values, key=len, reverse=True))
        return re.sub(pattern, lambda m: values[m[0]], cls.steps[name])

    @classmethod
    def on_admin(cls, name, gnupg=None, **more):
        return subprocess.run(["/bin/sh", "-ec", cls.step(name, **more)], cwd=cls.admin,
                              env=dict(os.environ, GNUPGHOME=str(gnupg or cls.gnupg)),
                              capture_output=True, text=True, timeout=300)

    def on_desktop(self, root, name, code=0, **more):
        return ended(root.as_root(self.step(name, **more)), code)

    def bring(self, root, *files):
        """The administrator's own means: a copy into root's home on the desktop."""
        for path in files:
            shutil.copy(path, root.path / "root" / Path(path).name)

    def set_up_desktop(self, root, key_file):
        self.bring(root, key_file, self.ca)
        for name in ("desktop-prepare", "desktop-firm-ca", "desktop-key", "desktop-install"):
            with self.subTest(step=name):
                self.on_desktop(root, name)

    def daily_run(self, root):
        """What the apt-daily timers do."""
        root.run("apt-get", "update")
        return root.run("unattended-upgrade", "-v")

    @classmethod
    def publish_forged(cls, folder, deb):
        subprocess.run([str(SOURCES / "scripts/publish-repository"), "--key",
                        cls.fingerprints(cls.forger)[0], "--deb", str(deb), str(folder)],
                       env=dict(os.environ, GNUPGHOME=str(cls.forger)), check=True,
                       capture_output=True)

    # --- the cashiers

    def user_command(self, user, command):
        desk, uid, _, _ = CASHIERS[user]
        env = {
            "HOME": f"/home/{user}", "USER": user, "LOGNAME": user, "LANG": "C.UTF-8",
            "PATH": "/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR": f"/run/user/{uid}",
            "QT_QPA_PLATFORM": "xcb", "NO_AT_BRIDGE": "1", "DISPLAY": self.session.display,
            "QTWEBENGINE_CHROMIUM_FLAGS": self.session.env["QTWEBENGINE_CHROMIUM_FLAGS"],
            # The engine's sandbox needs user namespaces, which this container does not give.
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
        }
        if WITH_KEYRING[desk]:
            env["KEYRING_PASSWORD"] = KEYRING_PASSWORD
            command = ["dbus-run-session", "--", "/bin/sh", "-c", KEYRING_SESSION, "session",
                       *command]
        else:
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent-bus"
        return ["chroot", f"--userspec={uid}:{uid}", f"--groups={uid}",
                str(self.roots[desk].path), "/usr/bin/env", "-i", "-C", f"/home/{user}",
                *(f"{k}={v}" for k, v in env.items()), *command]

    def in_session(self, user, text):
        """A shell block in the cashier's session."""
        return subprocess.run(self.user_command(user, ["/bin/sh", "-ec", text]),
                              capture_output=True, text=True, timeout=60)

    def keyring_items(self, user):
        listing = ended(self.in_session(
            user, "secret-tool search --all xdg:schema org.kestrava.Tahsilat.SealingKey"))
        return re.findall(r"^label = (.*)$", listing, re.M)

    def home(self, user):
        return self.roots[CASHIERS[user][0]].path / "home" / user

    def start(self, user):
        log = open(self.work / f"{user}.log", "ab")
        process = self.session.popen(self.user_command(user, ["kestrava-tahsilat"]), stdout=log,
                                     stderr=subprocess.STDOUT)
        log.close()
        self.addCleanup(stop_process, process)
        return process

    def program_exe(self, process):
        """The running program's file: the main process in the cashier's group (behind the
        session's bus on a keyring desktop), the engine's helpers left out."""
        def main():
            for entry in Path("/proc").iterdir():
                try:
                    if (entry.name.isdigit() and os.getpgid(int(entry.name)) == process.pid
                            and os.readlink(entry / "exe").endswith(COPY)):
                        return entry / "exe"
                except OSError:
                    continue
        return wait_for(main, 15, message="the program's main process")

    def stop(self, process):
        windows = len(self.session.find_windows(TITLE))
        stop_process(process)
        wait_for(lambda: len(self.session.find_windows(TITLE)) < windows, 15,
                 message="window closed")

    def private_copy(self, user):
        return self.home(user) / ".local/lib/kestrava-tahsilat"

    def filled(self, since, user):
        _, _, user_name, password = CASHIERS[user]
        return wait_for(lambda: [e for e in self.session.double.events(since, path="/", host=HOST)
                                 if (e["user_name"], e["password"]) == (user_name, password)],
                        40, message=f"fields filled with {user_name}")

    def type_into(self, title, text):
        box = self.session.find_window(title, 15)
        self.session.xdotool("windowactivate", "--sync", box)
        self.session.xdotool("type", "--delay", "30", text)
        self.session.xdotool("key", "Return")

    def save_login(self, user):
        _, _, user_name, password = CASHIERS[user]
        since = self.session.double.last_seq()
        program = self.start(user)
        wid = wait_for(lambda: self.session.find_windows(TITLE), 40, message="the window")[0]
        wait_for(lambda: self.session.double.events(since, kind="load", path="/", host=HOST,
                                                    top=True), 40, message="start page")
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("mousemove", "--window", wid, 20, 8, "click", "1")
        self.session.xdotool("key", "Down", "Return")
        self.type_into("Kullanıcı Adı", user_name)
        self.type_into("Şifre", password)
        saved = self.private_copy(user) / "Bilgiler.ini"
        wait_for(saved.exists, 15, message=f"{saved} written")
        self.stop(program)

    def start_and_see_filled(self, user):
        """Starts the cashier's program; returns it once the login is filled in."""
        since = self.session.double.last_seq()
        program = self.start(user)
        self.filled(since, user)
        return program

    def first_cashier(self, desk):
        return next(user for user, (d, _, _, _) in CASHIERS.items() if d == desk)

    # --- the firm's day, in order

    def test_1_the_administrator_publishes_and_each_desktop_installs_as_the_readme_says(self):
        output = ended(self.on_admin("signing-key"))
        (key,) = self.fingerprints(self.gnupg)
        self.placeholders["FINGERPRINT"] = key
        self.assertIn(key, output.replace(" ", ""))
        ended(self.on_admin("publish"))
        self.assertIn(key, ended(self.on_admin("check-key-file")).replace(" ", ""))
        # The check refuses a key file that holds another key, and installs nothing.
        subprocess.run(["gpg", "--batch", "--quick-gen-key", "Someone Else <else@x.invalid>",
                        "ed25519", "sign", "never"], env=dict(os.environ, GNUPGHOME=str(self.forger)),
                       check=True, capture_output=True)
        other = self.work / "other" / KEY_FILE
        other.parent.mkdir()
        other.write_bytes(subprocess.run(["gpg", "--export"], capture_output=True, check=True,
                                         env=dict(os.environ, GNUPGHOME=str(self.forger))).stdout)
        root = self.roots["a"]
        self.bring(root, other)
        self.on_desktop(root, "desktop-key", code=1)
        self.assertFalse((root.path / KEYRING).exists())

        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.set_up_desktop(root, self.srv / KEY_FILE)
                self.assertEqual(root.installed_version(), self.old)
                self.assertTrue((root.path / SYSTEM_FILES[2]).exists())
                # Qt's own dialogs speak Turkish also without the recommended packages.
                self.assertTrue((root.path / "usr/share/qt6/translations/qtbase_tr.qm").exists())
        for user, (desk, _, _, _) in CASHIERS.items():
            with self.subTest(user=user):
                self.save_login(user)
                key_file = self.home(user) / ".local/share/kestrava-tahsilat/sealing.key"
                self.assertEqual(key_file.exists(), not WITH_KEYRING[desk])
                if WITH_KEYRING[desk]:
                    self.assertEqual(self.keyring_items(user), ["Kestrava Tahsilat şifre anahtarı"])

    def test_2_an_unattended_run_installs_the_newer_version_under_a_running_program(self):
        ended(self.on_admin("publish", **{"build/kestrava-tahsilat_1.0.0-1_amd64.deb":
                                          str(NEWER_DEB)}))
        cashier = self.first_cashier("a")
        old_program = digest(self.roots["a"].path / PROGRAM)
        running = self.start_and_see_filled(cashier)
        copy = self.private_copy(cashier) / "kestrava-tahsilat"
        before = os.stat(copy)
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.daily_run(root)
                self.assertEqual(root.installed_version(), self.newer)
                policy = self.on_desktop(root, "desktop-check-updates")
                self.assertRegex(policy, rf"Candidate: {re.escape(self.newer)}\n")
        new_program = digest(self.roots["a"].path / PROGRAM)
        self.assertNotEqual(new_program, old_program)
        # The running program was not disturbed: its copy is the same file, and it answers.
        self.assertIsNone(running.poll())
        after = os.stat(copy)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(digest(self.program_exe(running)), old_program)
        since = self.session.double.last_seq()
        wid = self.session.find_windows(TITLE)[0]
        self.session.xdotool("windowactivate", "--sync", wid)
        self.session.xdotool("key", "F5")
        self.filled(since, cashier)
        self.stop(running)
        # The next start runs the new version, with the login kept, for every cashier.
        for user in CASHIERS:
            with self.subTest(user=user):
                program = self.start_and_see_filled(user)
                self.assertEqual(digest(self.program_exe(program)), new_program)
                self.stop(program)

    def test_3_a_rolled_back_version_is_kept_and_the_copy_follows_it_down(self):
        keep = {"a": "desktop-hold", "b": "desktop-pin"}
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.on_desktop(root, "desktop-roll-back")
                self.on_desktop(root, keep[desk])
                self.daily_run(root)
                self.assertEqual(root.installed_version(), self.old)
                old_program = digest(root.path / PROGRAM)
                program = self.start_and_see_filled(self.first_cashier(desk))
                self.assertEqual(digest(self.program_exe(program)), old_program)
                self.stop(program)
        # A pin above 1000 takes a newer version installed by hand back down at `apt upgrade`.
        root = self.roots["b"]
        root.run("apt-get", "install", "-y", f"kestrava-tahsilat={self.newer}")
        self.assertEqual(root.installed_version(), self.newer)
        root.run("apt-get", "upgrade", "-y", "--allow-downgrades")
        self.assertEqual(root.installed_version(), self.old)

    def test_4_a_repository_signed_by_another_key_or_unsigned_is_refused_and_noticed(self):
        # A desktop back on the newest signed version, with the firm's lists.
        root = self.roots["a"]
        root.run("apt-mark", "unhold", "kestrava-tahsilat")
        self.daily_run(root)
        self.assertEqual(root.installed_version(), self.newer)
        self.on_desktop(root, "desktop-check-updates")
        # Someone puts a newer package on the server, signed with another key; or the index
        # without its signature.
        forged_version = raised(self.newer, 1)
        forged = self.work / "forged"
        shutil.copytree(self.srv, forged, symlinks=True)
        self.publish_forged(forged, self.repackaged(NEWER_DEB, forged_version))
        unsigned = self.work / "unsigned"
        shutil.copytree(forged, unsigned, symlinks=True)
        for name in ("InRelease", "Release.gpg"):
            (unsigned / "dists/bookworm" / name).unlink()
        port = self.server.server_address[1]

        def no_server():
            self.stop_server()

        def untrusted_certificate():
            self.stop_server()
            self.listen("other-ca", port)

        # What the desktop with lists does: (the case, plain apt-get update's exit, its words).
        cases = [("signed by another key", lambda: self.serve(forged), 0, "NO_PUBKEY"),
                 ("unsigned", lambda: self.serve(unsigned), 100, "is no longer signed"),
                 ("no server", no_server, 0, "Failed to fetch"),
                 ("certificate not trusted", untrusted_certificate, 0,
                  "Certificate verification failed")]
        for name, change, plain_exit, words in cases:
            with self.subTest(name):
                change()
                try:
                    # apt tries a server that fails 3 more times, 7 s in all; once is enough here.
                    update = root.run("apt-get", "update", "-o", "Acquire::Retries=0",
                                      check=False)
                    self.assertEqual(update.returncode, plain_exit)
                    self.assertIn(words, update.stdout + update.stderr)
                    # The README's check is what tells.
                    self.on_desktop(root, "desktop-check-updates", code=100)
                    root.run("unattended-upgrade", "-v")
                    self.assertEqual(root.installed_version(), self.newer)
                    self.assertNotIn(forged_version, root.run("apt-cache", "madison",
                                                              "kestrava-tahsilat").stdout)
                finally:
                    if hasattr(self, "server") and self.server.server_address[1] == port:
                        self.stop_server()
                    self.listen("firma-ca", port)
                    self.serve(self.srv)
        try:
            # A new desktop is refused the forged repository, and an unsigned one, outright.
            for name, folder in (("another key", forged), ("unsigned", unsigned)):
                with self.subTest(name):
                    self.serve(folder)
                    fresh = self.desktop(f"fresh-{name.replace(' ', '-')}")
                    self.bring(fresh, self.srv / KEY_FILE, self.ca)
                    for step in ("desktop-prepare", "desktop-firm-ca", "desktop-key"):
                        self.on_desktop(fresh, step)
                    install = fresh.as_root(self.step("desktop-install"))
                    self.assertNotEqual(install.returncode, 0)
                    self.assertEqual(fresh.installed_version(), "")
                    fresh.close()
                    del self.roots[f"fresh-{name.replace(' ', '-')}"]
        finally:
            self.serve(self.srv)
        self.on_desktop(root, "desktop-check-updates")

    def test_5_a_new_signing_key_reaches_the_desktops_while_they_trust_both(self):
        output = ended(self.on_admin("new-signing-key"))
        (new_key,) = set(self.fingerprints(self.gnupg)) - {self.placeholders["FINGERPRINT"]}
        self.placeholders["NEW_FINGERPRINT"] = new_key
        self.assertIn(new_key, output.replace(" ", ""))
        output = ended(self.on_admin("new-key-file"))
        for key in (self.placeholders["FINGERPRINT"], new_key):
            self.assertIn(key, output.replace(" ", ""))
        both = self.admin / KEY_FILE
        for root in self.roots.values():
            self.bring(root, both)
            self.on_desktop(root, "desktop-both-keys")
        (self.roots["b"].path / SYSTEM_FILES[3]).unlink()
        rotated = raised(self.newer, 2)
        ended(self.on_admin("publish-new-key", **{"build/kestrava-tahsilat_1.0.0-1_amd64.deb":
                                                  str(self.repackaged(NEWER_DEB, rotated))}))
        signed = subprocess.run(["gpgv", "--keyring", str(self.srv / KEY_FILE),
                                 str(self.srv / "dists/bookworm/InRelease")],
                                capture_output=True, text=True)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.on_desktop(root, "desktop-check-updates")
                self.daily_run(root)
                self.assertEqual(root.installed_version(), rotated)
                # Later the repository's own key file, the new key alone, replaces both.
                self.bring(root, self.srv / KEY_FILE)
                self.on_desktop(root, "desktop-key", FINGERPRINT=new_key)
                self.on_desktop(root, "desktop-check-updates")

    def test_6_the_purge_and_each_cashiers_removal_leave_nothing_of_the_program(self):
        root = self.roots["a"]
        root.run("apt-mark", "hold", "kestrava-tahsilat")
        held = root.run("apt-get", "purge", "-y", "kestrava-tahsilat", check=False)
        self.assertEqual(held.returncode, 100)
        self.assertIn("Held packages were changed", held.stdout + held.stderr)
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                self.on_desktop(root, "desktop-purge")
                self.assertEqual(root.installed_version(), "")
                for path in SYSTEM_FILES:
                    self.assertFalse((root.path / path).exists(), path)
        for user, (desk, _, _, _) in CASHIERS.items():
            with self.subTest(user=user):
                before = self.home_files(user)
                self.assertTrue(any(p.startswith(".cache/qtshadercache-") for p in before))
                for attempt in range(2):  # again where nothing is left
                    ended(self.in_session(user, self.step("cashier-remove")))
                if WITH_KEYRING[desk]:
                    self.assertEqual(self.keyring_items(user), [])
                left = {p for p in self.home_files(user) - XDG_FOLDERS
                        if not any(p == kept or p.startswith(kept + "/") for kept in SHARED[desk])}
                self.assertEqual(left, set())
        for desk, root in self.roots.items():
            with self.subTest(desk=desk):
                # Beside the homes (above): the downloaded packages and root's home, where the
                # administrator brought the key file, stay as the administrator keeps them.
                left = root.run("find", "/", "-xdev", "(", "-path", "/var/cache/apt/archives",
                                "-o", "-path", "/home", "-o", "-path", "/tmp", "-o", "-path",
                                "/root", ")", "-prune", "-o", "-iname", "*kestrava*",
                                "-print").stdout
                self.assertEqual(left, "")

    def home_files(self, user):
        home = self.home(user)
        return {str(p.relative_to(home)) for p in home.rglob("*")}

    def repackaged(self, deb, version):
        """The same package under another version, as a forger (or a test) would make it."""
        folder = self.work / f"repack-{version}"
        out = self.work / f"kestrava-tahsilat_{version}_amd64.deb"
        if out.exists():
            return out
        subprocess.run(["dpkg-deb", "-R", str(deb), str(folder)], check=True)
        control = folder / "DEBIAN/control"
        control.write_text(re.sub(r"(?m)^Version: .*$", f"Version: {version}",
                                  control.read_text()))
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
    CACHE, DEB, NEWER_DEB = (Path(arg).resolve() for arg in sys.argv[1:4])
    started = time.monotonic()
    result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False, failfast=True).result
    print(f"fleet_upgrade.py: {time.monotonic() - started:.0f} s")
    sys.exit(0 if result.wasSuccessful() else 1)
