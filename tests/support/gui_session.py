#!/usr/bin/python3
"""A private desktop for GUI tests: Xvfb, openbox and the portal double, and the environment under
which the program reaches the double as its portal.

As a module:

    with GuiSession() as session:
        program = session.popen([...])    # env=session.env, ended by the session
        wid = session.find_window("Kestrava Tahsilat")
        session.wait_for(lambda: session.double.events(kind="load", path="/"))

As a command: gui-session [--keyring] [--portal-host H] [--portal-route R] -- COMMAND ARGS...
runs COMMAND with that environment plus KESTRAVA_DOUBLE_CONTROL, KESTRAVA_DOUBLE_CERT and
KESTRAVA_DOUBLE_PIN, and exits with COMMAND's exit code.
"""

import argparse
import ctypes
import json
import os
import re
import select
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
DOUBLE = HERE.parent.parent / "portal-double" / "portal_double.py"
KEYRING_SESSION = HERE / "keyring-session"
PYTHON = "/usr/bin/python3"
DEFAULT_PORTAL_HOST = "portal.kestrava.test"
OTHER_HOST = "elsewhere.test"
BAD_CERT_HOST = "badcert.test"
HOSTILE_HOST = "evil.test"
PORTAL_ROUTES = ("double", "refused", "unresolved", "badcert")
START_TIMEOUT = 15.0


def wait_for(predicate, timeout=10.0, interval=0.05, message=None):
    """Calls predicate until it returns something truthy, and returns that; raises TimeoutError
    after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            what = message or getattr(predicate, "__name__", "condition")
            raise TimeoutError(f"{what}: not met within {timeout} s (last value: {value!r})")
        time.sleep(interval)


def _die_with_parent():
    # A harness killed by a test runner's timeout must not leave servers behind.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _start(command, **kwargs):
    """Starts a helper process in a process group of its own, which dies with this process."""
    return subprocess.Popen(command, start_new_session=True, preexec_fn=_die_with_parent, **kwargs)


def stop_process(process, grace=3.0):
    """Ends process and everything in its process group: SIGTERM, then SIGKILL after grace."""
    if process is None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=wait)
            break
        except subprocess.TimeoutExpired:
            continue
    # Members of the group that outlived its leader.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _read_line(stream, timeout, what):
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise TimeoutError(f"{what} did not answer within {timeout} s")
    return stream.readline()


class DoubleClient:
    """The portal double's control API, over HTTPS that trusts the double's own certificate."""

    def __init__(self, control, cert):
        self.control = control
        self.cert = cert
        self._context = ssl.create_default_context(cafile=cert)

    @classmethod
    def from_env(cls, env=os.environ):
        """The double of the gui-session that runs this process."""
        return cls(env["KESTRAVA_DOUBLE_CONTROL"], env["KESTRAVA_DOUBLE_CERT"])

    def call(self, method, path, body=None, timeout=5.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, context=self._context, timeout=timeout) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as error:
            detail = error.read().decode()
            raise RuntimeError(f"portal double: {method} {path}: {error.code} {detail}")

    def state(self, since=0):
        """The whole answer of GET /__double/log: log, last_seq, mode, queued."""
        return self.call("GET", f"/__double/log?since={since}")

    def log(self, since=0):
        """Recorded entries with seq greater than since, oldest first."""
        return self.state(since)["log"]

    def events(self, since=0, **match):
        """Page events whose fields equal match's values, e.g. events(kind="load", path="/")."""
        return [e for e in self.log(since) if e["type"] == "event" and _matches(e, match)]

    def requests(self, since=0, **match):
        """HTTP requests for portal pages, e.g. requests(path="/Payment/AuthenticatedPayment")."""
        return [e for e in self.log(since) if e["type"] == "request" and _matches(e, match)]

    def last_seq(self):
        return self.state()["last_seq"]

    def reset(self):
        """Clears the log and the queued commands and restores the normal mode."""
        self.call("POST", "/__double/reset", {})

    def mode(self, **changes):
        """root_status=404 or root_delay_ms=300; returns the mode in force."""
        return self.call("POST", "/__double/mode", changes)["mode"]

    def payment_frame(self, src):
        """The payment page embeds src (a path) in an iframe; None: no iframe."""
        self.call("POST", "/__double/payment-frame", {"src": src})

    def next(self, url):
        """The open top-level page moves to url, as if the user had followed a link."""
        self.call("POST", "/__double/next", {"url": url})

    def click(self, element_id, target="main"):
        """The open page (or popup) clicks its element with this id."""
        self.call("POST", "/__double/next", {"click": element_id, "target": target})

    def script(self, code, target="main"):
        """The open page runs code as its own script."""
        self.call("POST", "/__double/next", {"script": code, "target": target})

    def close_popup(self):
        """The open popup closes itself (window.close())."""
        self.call("POST", "/__double/next", {"close": True})

    def outage(self, seconds, delay_ms=0, at_next_post=False):
        """The portal goes down for seconds (connections refused, the log kept), delay_ms from
        now or at the next POST of a page, which then gets no answer."""
        body = {"seconds": seconds}
        body.update({"at_next_post": True} if at_next_post else {"delay_ms": delay_ms})
        self.call("POST", "/__double/outage", body)

    def fail_posts(self, how, path="/Payment/Submit"):
        """Every POST to path from now until reset is read and recorded, then gets no answer: its
        connection is reset ("reset") or closed cleanly ("close"); over HTTP/2 the whole
        connection, with its other streams."""
        self.call("POST", "/__double/fail-posts", {"how": how, "path": path})

    def connections(self, since=0, **match):
        """The "connection" entries (state "open" or "closed"), e.g. connections(state="open")."""
        return [e for e in self.log(since) if e["type"] == "connection" and _matches(e, match)]

    def outages(self, since=0):
        """The "outage" entries of the log: state "down" or "up", with their times."""
        return [e for e in self.log(since) if e["type"] == "outage"]

    def wait_until_up(self, since=0, timeout=30.0):
        """Waits for the end of an outage begun after since; the control API is down meanwhile."""
        def up():
            try:
                return [o for o in self.outages(since) if o["state"] == "up"]
            except OSError:
                return None

        return wait_for(up, timeout, interval=0.1, message="the portal double back")[0]


def _matches(entry, match):
    return all(entry.get(key) == value for key, value in match.items())


class PortalDouble(DoubleClient):
    """The portal double as a process of its own: start() and stop() it, also to make the portal
    unreachable for a while; it comes back on the same ports with the same certificates."""

    def __init__(self, cert_dir, portal_host, stderr_path, h2=False):
        self.cert_dir = Path(cert_dir)
        self.portal_host = portal_host
        self.h2 = h2
        self.stderr_path = Path(stderr_path)
        self.process = None
        self.port = 0
        self.bad_port = 0
        self.pin = None
        self.bad_pin = None

    def start(self):
        command = [
            PYTHON, str(DOUBLE), "--port", str(self.port), "--cert-dir", str(self.cert_dir),
            "--host", self.portal_host, "--bad-cert-port", str(self.bad_port),
        ] + (["--h2"] if self.h2 else [])
        with open(self.stderr_path, "ab") as stderr:
            self.process = _start(command, stdout=subprocess.PIPE, stderr=stderr, text=True)
        try:
            line = _read_line(self.process.stdout, START_TIMEOUT, "the portal double")
            if not line:
                raise RuntimeError(f"the portal double ended: {self.stderr_path.read_text()}")
        except BaseException:
            stop_process(self.process)
            raise
        ready = json.loads(line)
        self.port, self.bad_port = ready["port"], ready["bad_port"]
        self.pin, self.bad_pin = ready["pin"], ready["bad_pin"]
        super().__init__(ready["control"], ready["cert"])

    def stop(self):
        stop_process(self.process)
        if self.process is not None and self.process.stdout:
            self.process.stdout.close()
        self.process = None


class GuiSession:
    """Xvfb with openbox, the portal double, and env: the environment for programs under test.

    portal_route: "double" maps the portal host to the double; "refused" to a closed port;
    "unresolved" makes its name unknown; "badcert" to the double's listener with an untrusted key.
    keyring=True needs this process to run under tests/support/keyring-session; otherwise
    programs see a session bus address that leads nowhere, so that they can never reach the
    caller's own keyring. portal_h2=True: the double offers HTTP/2 as well as HTTP/1.1.
    """

    def __init__(self, portal_host=DEFAULT_PORTAL_HOST, keyring=False, portal_route="double",
                 screen="1280x1024x24", chromium_flags=(), portal_h2=False):
        if portal_route not in PORTAL_ROUTES:
            raise ValueError(f"portal_route must be one of {PORTAL_ROUTES}, got {portal_route!r}")
        self.portal_host = portal_host
        self.keyring = keyring
        self.portal_route = portal_route
        self.screen = screen
        self.chromium_flags = list(chromium_flags)
        self.portal_h2 = portal_h2
        self.tmp = None
        self.display = None
        self.double = None
        self.env = None
        self._xvfb = None
        self._openbox = None
        self._closed_port = None
        self._programs = []

    def __enter__(self):
        try:
            self._setup()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _setup(self):
        if self.keyring and not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise RuntimeError("keyring=True: run this process under tests/support/keyring-session")
        self.tmp = Path(tempfile.mkdtemp(prefix="kestrava-gui-"))
        self._start_display()
        self.double = PortalDouble(self.tmp / "certs", self.portal_host, self.tmp / "double.log",
                                   h2=self.portal_h2)
        self.double.start()
        # Bound but never listening: connections to it are refused for the session's whole life.
        self._closed_port = socket.socket()
        self._closed_port.bind(("127.0.0.1", 0))
        self.env = self._program_env()

    def _start_display(self):
        read_end, write_end = os.pipe()
        try:
            with open(self.tmp / "xvfb.log", "wb") as log:
                self._xvfb = _start(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log,
                )
            os.close(write_end)
            write_end = None
            with os.fdopen(read_end, "r") as stream:
                read_end = None
                number = _read_line(stream, START_TIMEOUT, "Xvfb").strip()
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)
        if not number.isdigit():
            raise RuntimeError(f"Xvfb did not start: {(self.tmp / 'xvfb.log').read_text()}")
        self.display = f":{number}"
        # The window manager keeps its settings and caches in a home of its own.
        wm_home = self.tmp / "wm-home"
        wm_home.mkdir()
        wm_env = dict(self.x_env(), HOME=str(wm_home), XDG_CONFIG_HOME=str(wm_home / "config"),
                      XDG_CACHE_HOME=str(wm_home / "cache"), XDG_DATA_HOME=str(wm_home / "data"))
        with open(self.tmp / "openbox.log", "wb") as log:
            self._openbox = _start(["openbox", "--sm-disable"], env=wm_env,
                                   stdout=subprocess.DEVNULL, stderr=log)

        def window_manager_runs():
            if self._openbox.poll() is not None:
                raise RuntimeError(f"openbox ended: {(self.tmp / 'openbox.log').read_text()}")
            checked = self.x_command(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
            return "window id #" in checked.stdout

        wait_for(window_manager_runs, START_TIMEOUT, message="openbox on " + self.display)

    def x_env(self):
        """The environment of an X11 tool on this session's display."""
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        env["DISPLAY"] = self.display
        return env

    def _program_env(self):
        env = self.x_env()
        fresh = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache"}
        if not self.keyring:
            # The keyring daemon of a keyring-session keeps its own data and runtime folders.
            fresh.update(XDG_DATA_HOME="data", XDG_RUNTIME_DIR="run")
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.tmp / 'no-session-bus'}"
        for name, folder in fresh.items():
            path = self.tmp / folder
            path.mkdir(mode=0o700, exist_ok=True)
            env[name] = str(path)
        env["QT_QPA_PLATFORM"] = "xcb"
        env["NO_AT_BRIDGE"] = "1"
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = self.chromium_flags_value()
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        else:
            env.pop("QTWEBENGINE_DISABLE_SANDBOX", None)
        return env

    def host_rules(self):
        """Chromium's --host-resolver-rules: the first matching rule wins; everything else is
        unresolvable, so that nothing under test reaches the network."""
        double = f"127.0.0.1:{self.double.port}"
        portal = {
            "double": f"MAP {self.portal_host}:443 {double}",
            "refused": f"MAP {self.portal_host}:443 127.0.0.1:{self._closed_port.getsockname()[1]}",
            "unresolved": f"MAP {self.portal_host} ~NOTFOUND",
            "badcert": f"MAP {self.portal_host}:443 127.0.0.1:{self.double.bad_port}",
        }[self.portal_route]
        rules = [
            portal,
            f"MAP {OTHER_HOST}:443 {double}",
            f"MAP {HOSTILE_HOST}:443 {double}",
            f"MAP {BAD_CERT_HOST}:443 127.0.0.1:{self.double.bad_port}",
            "MAP * ~NOTFOUND",
        ]
        return ", ".join(rules)

    def chromium_flags_value(self):
        # Qt splits the variable at spaces outside double quotes.
        flags = [
            f'--host-resolver-rules="{self.host_rules()}"',
            f"--ignore-certificate-errors-spki-list={self.double.pin}",
        ] + self.chromium_flags
        return " ".join(flags)

    def close(self):
        """Ends everything the session started, in reverse order, and removes its folder."""
        for program in reversed(self._programs):
            stop_process(program)
        self._programs.clear()
        if self.double is not None:
            self.double.stop()
        if self._closed_port is not None:
            self._closed_port.close()
            self._closed_port = None
        stop_process(self._openbox)
        stop_process(self._xvfb)
        self._openbox = self._xvfb = None
        if self.tmp is not None and not os.environ.get("KESTRAVA_KEEP_GUI_TMP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    # --- helpers for tests

    wait_for = staticmethod(wait_for)

    def popen(self, command, **kwargs):
        """Starts a program under test with env, in a process group of its own that close() ends
        (with the browser's helper processes)."""
        kwargs.setdefault("env", self.env)
        program = _start(command, **kwargs)
        self._programs.append(program)
        return program

    def x_command(self, command, check=False):
        """Runs an X11 tool (xprop, wmctrl, xwininfo, ...) on this session's display."""
        return subprocess.run(command, env=self.x_env(), capture_output=True, text=True,
                              timeout=10, check=check)

    def xdotool(self, *args):
        """Runs xdotool on the session's display and returns its output."""
        result = self.x_command(["xdotool", *map(str, args)])
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def find_windows(self, title):
        """Ids of the visible windows whose title contains title."""
        result = self.x_command(["xdotool", "search", "--onlyvisible", "--name", re.escape(title)])
        return [int(line) for line in result.stdout.split()]

    def find_window(self, title, timeout=10.0):
        """The id of the first visible window whose title contains title."""
        return wait_for(lambda: self.find_windows(title), timeout, message=f"window {title!r}")[0]

    def window_title(self, wid):
        return self.xdotool("getwindowname", wid).rstrip("\n")

    def window_state(self, wid):
        """The window's _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", ...}."""
        output = self.x_command(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=True).stdout
        if "=" not in output:
            return set()
        return {atom.strip() for atom in output.split("=", 1)[1].split(",") if atom.strip()}

    def window_geometry(self, wid):
        """(x, y, width, height) of the window."""
        values = dict(
            line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", wid).split()
        )
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screen_size(self):
        width, height = self.xdotool("getdisplaygeometry").split()
        return int(width), int(height)

    def screenshot(self, path):
        """Saves the whole screen as PNG (needs xwd, from x11-apps); returns the path or None
        when xwd is missing."""
        if not shutil.which("xwd"):
            return None
        Path(path).write_bytes(_xwd_to_png(self.screen_dump()))
        return path

    def screen_dump(self):
        """The whole screen as xwd dumps it."""
        return subprocess.run(["xwd", "-root", "-silent"], env=self.x_env(), capture_output=True,
                              timeout=10, check=True).stdout


def _xwd_to_png(raw):
    """Converts the 24/32-bit TrueColor dumps that xwd makes of an Xvfb screen into PNG."""
    header = struct.unpack(">25I", raw[:100])
    header_size, version, pixmap_format, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks, ncolors = header[14:17], header[19]
    true_color = masks == (0xFF0000, 0xFF00, 0xFF)
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32) or not true_color:
        raise ValueError(f"unsupported xwd image: depth {depth}, {bits_per_pixel} bits per pixel")
    data = raw[header_size + 12 * ncolors:]
    # Byte offsets of red, green and blue inside a pixel.
    step = bits_per_pixel // 8
    red, green, blue = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
    rows = []
    for y in range(height):
        line = data[y * bytes_per_line:y * bytes_per_line + step * width]
        pixels = bytearray(3 * width)
        pixels[0::3] = line[red::step]
        pixels[1::3] = line[green::step]
        pixels[2::3] = line[blue::step]
        rows.append(b"\0" + bytes(pixels))

    def chunk(kind, body):
        crc = struct.pack(">I", zlib.crc32(kind + body))
        return struct.pack(">I", len(body)) + kind + body + crc

    # 8-bit RGB, no interlace.
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="gui-session",
        description="Runs COMMAND on a private X display with openbox, with the portal host mapped "
        "to a local portal double. Exits with COMMAND's exit code.",
    )
    parser.add_argument("--keyring", action="store_true",
                        help="run inside a private D-Bus session with an unlocked gnome-keyring")
    parser.add_argument("--portal-host", default=DEFAULT_PORTAL_HOST)
    parser.add_argument("--portal-route", choices=PORTAL_ROUTES, default="double")
    parser.add_argument("--inside-keyring", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- COMMAND ARGS...")
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("COMMAND is missing")

    if args.keyring and not args.inside_keyring:
        rest = ["--inside-keyring", "--keyring", "--portal-host", args.portal_host,
                "--portal-route", args.portal_route, "--", *command]
        this = str(Path(__file__).resolve())
        os.execv(str(KEYRING_SESSION), [str(KEYRING_SESSION), PYTHON, this, *rest])

    # Turn a test runner's SIGTERM into a normal exit, so that the session is torn down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    session = GuiSession(args.portal_host, keyring=args.keyring, portal_route=args.portal_route)
    with session:
        env = dict(session.env)
        env.update(
            KESTRAVA_DOUBLE_CONTROL=session.double.control,
            KESTRAVA_DOUBLE_CERT=session.double.cert,
            KESTRAVA_DOUBLE_PIN=session.double.pin,
        )
        try:
            child = subprocess.Popen(command, env=env, preexec_fn=_die_with_parent)
        except OSError as error:
            print(f"gui-session: cannot run {command[0]}: {error}", file=sys.stderr)
            return 127
        try:
            return child.wait()
        finally:
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


if __name__ == "__main__":
    sys.exit(main())
