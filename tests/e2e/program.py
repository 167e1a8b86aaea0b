"""The real program under test: a copy of the built binary in a folder of its own (where its
Bilgiler.ini lives), started in a GuiSession against the portal double."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from contextlib import contextmanager
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from gui_session import GuiSession, wait_for  # noqa: E402

PROGRAM = os.environ["KESTRAVA_PROGRAM"]
WRITE_CREDENTIALS = os.environ["KESTRAVA_WRITE_CREDENTIALS"]
PORTAL_HOST = os.environ.get("KESTRAVA_PORTAL_HOST", "portal.kestrava.test")
PORTAL_ROOT = f"https://{PORTAL_HOST}/"
PAYMENT_PATH = "/Payment/AuthenticatedPayment"
TITLE = "Kestrava Tahsilat"
# The cashier's login that the tests save.
USER = "kasa@firma.example"
PASSWORD = "Gizli-123"
# A password looked for where it must never be (output, files, command lines): its letters
# outside ASCII tell its UTF-8 form from its UTF-16 one.
KNOWN_PASSWORD = "Bilinen-Şifre-7Qx!"


def popup_title(host):
    """A popup's title: the host of its page, then the program's name."""
    return f"{host} — {TITLE}"


class Program:
    """One run of the program: start() it, look at it, stop() it."""

    def __init__(self, session, user_name=None, password=None, env=None):
        self.session = session
        self.folder = Path(tempfile.mkdtemp(prefix="kestrava-program-", dir=session.tmp))
        self.binary = self.folder / Path(PROGRAM).name
        shutil.copy2(PROGRAM, self.binary)
        self.env = dict(session.env, **(env or {}))
        self.process = None
        self.output = self.folder / "output.log"
        if user_name is not None:
            self.write_credentials(user_name, password)

    @property
    def credentials_file(self):
        return self.folder / "Bilgiler.ini"

    def write_credentials(self, user_name, password):
        """Saves a login as the program's own settings command would, sealed for this session's
        user."""
        subprocess.run([WRITE_CREDENTIALS, str(self.credentials_file), user_name, password],
                       env=self.env, check=True, timeout=30, capture_output=True)

    def start(self):
        with open(self.output, "ab") as output:
            self.process = self.session.popen([str(self.binary)], env=self.env, cwd=self.folder,
                                              stdout=output, stderr=subprocess.STDOUT)
        return self

    def window(self, timeout=20.0):
        """The main window, whose title is the program's name alone (a popup's names its host)."""
        return wait_for(lambda: [w for w in self.session.find_windows(TITLE)
                                 if self.session.window_title(w) == TITLE],
                        timeout, message="the main window")[0]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


@contextmanager
def program_on_the_start_page(**session_options):
    """A desktop, the double and the program with a saved login (KNOWN_PASSWORD), its start page
    loaded; session_options go to the GuiSession (portal_h2, chromium_flags)."""
    with GuiSession(portal_host=PORTAL_HOST, keyring=True, **session_options) as session:
        with Program(session, USER, KNOWN_PASSWORD) as program:
            program.window()
            yield session, program, first_page(session.double, 0, "/")


def descendants(pid):
    """The process ids below pid."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            parent = int(stat.rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def command_line(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
    except OSError:
        return b""


def renderers(program):
    """The program's render processes: with the sandbox off, --type=renderer; with it on, a
    renderer forked by the zygote keeps the zygote's command line."""
    below = descendants(program.process.pid)
    zygotes = {p for p in below if b"--type=zygote" in command_line(p)}

    def parent(pid):
        try:
            return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
        except OSError:
            return None

    return [p for p in below
            if b"--type=renderer" in command_line(p) or (p in zygotes and parent(p) in zygotes)]


def page_events(double, page_id):
    return [e for e in double.log() if e["type"] == "event" and e["page_id"] == page_id]


def first_page(double, since, path, host=PORTAL_HOST, top=True, timeout=20.0):
    """The first document at path (on host) loaded after since: its load event."""
    return wait_for(
        lambda: next((e for e in double.events(since, kind="load", path=path, host=host, top=top)),
                     None),
        timeout, message=f"load of {host}{path}")


def secret_service_pid(session):
    """The process that owns org.freedesktop.secrets on the session's bus."""
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"],
        env=session.env, capture_output=True, text=True, timeout=10, check=True)
    return int(reply.stdout.split()[-1])


@contextmanager
def stopped(pid):
    """The process stopped (SIGSTOP stands for a hung daemon), and continued afterwards."""
    os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(pid, signal.SIGCONT)
