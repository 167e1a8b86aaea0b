#!/usr/bin/python3
"""A local HTTPS stand-in for the payment portal, for the demo and the tests.

It serves the portal's pages (the start page with its login form, the admin home, the payment,
virtual-POS and current-account pages) for any host name, with real jQuery and the element ids
the program relies on, and records what a real portal would see of the program: every request
and, through its page driver, each page's load events, login field values and sub-menu
visibility. Tests steer it through a small JSON control API under /__double/.

Usage: portal_double.py --port 0 --cert-dir DIR [--host portal.kestrava.test] [--bad-cert-port 0]
                        [--h2]
When ready it prints one JSON line: {"port", "pin", "cert", "control", ...}.
"""

import argparse
import base64
import hashlib
import html
import io
import itertools
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from string import Template

from h2_connection import H2Connection, end_without_answer

HERE = Path(__file__).resolve().parent
PAGES = HERE / "pages"
DRIVER = HERE / "driver.js"
JQUERY = Path("/usr/share/javascript/jquery/jquery.min.js")
OTHER_HOST = "elsewhere.test"
BAD_CERT_HOST = "badcert.test"
# A second host of another site, for pages that pose as the portal.
HOSTILE_HOST = "evil.test"
CONTROL_HOSTS = ("127.0.0.1", "localhost")
MAX_BODY = 1 << 20
DEFAULT_MODE = {"root_status": 200, "root_delay_ms": 0}
# How a POST can be made to fail after it has been read: a TCP reset, or a clean close.
POST_FAILURES = ("reset", "close")
# The payment form's idle loads: at most this many, each answered this late, so that the browser
# opens a connection for each and keeps them alive while the form waits.
MAX_IDLE_LOADS = 12
IDLE_LOAD_DELAY_MS = 300
# How late a simple page asked for with ?delay_ms= may be answered, at most.
MAX_PAGE_DELAY_MS = 10_000
JQUERY_TAG = (
    '<script src="/js/jquery.min.js"></script>'
    "<script>KestravaDouble.watchJquery(window.jQuery);</script>"
)

# The demo's account (see README.md). Only its password is checked: any other e-mail address is
# let in, so that tests can log in with logins of their own making.
DEMO_USER = "demo@kestrava.example"
DEMO_PASSWORD = "Demo-Kasa-2026"

SIMPLE_PAGES = {
    "/Admin/Home": "Yönetim Ana Sayfası",
    "/Payment/AuthenticatedPayment": "Tahsilat",
}
# /Framed/<id>: a page whose own address names only the id, with an iframe on this address.
FRAMED = {
    "admin-home": "/Admin/Home",
    "admin-home-elsewhere": "https://elsewhere.test/Admin/Home",
    "plain": "/Page/framed",
}
# The receipt the portal offers as a file (/Receipt.pdf): its name, and the rows of /Printout.
RECEIPT_NAME = "makbuz.pdf"
PRINTOUT_ROWS = 90
# Each receipt served has a number of its own, so that two downloads differ.
RECEIPT_NUMBERS = itertools.count(1)
# Every path under these prefixes is a page of its own section.
SECTIONS = {
    "/VPosTransaction/": "Sanal POS İşlemleri",
    "/CurrentAccount/": "Cari Hesaplar",
    # Free paths for tests that need an address of their own making.
    "/Page/": "Sayfa",
}


def make_certificate(cert, key, names):
    """Creates a self-signed certificate for names unless cert and key exist already."""
    if cert.exists() and key.exists():
        return
    san = ",".join(f"DNS:{name}" for name in names) + ",IP:127.0.0.1"
    command = [
        "openssl", "req", "-x509", "-nodes", "-newkey", "ec",
        "-pkeyopt", "ec_paramgen_curve:prime256v1", "-days", "30",
        "-subj", f"/CN={names[0]}", "-addext", f"subjectAltName={san}",
        "-keyout", str(key), "-out", str(cert),
    ]
    old_umask = os.umask(0o077)
    try:
        result = subprocess.run(command, capture_output=True, text=True)
    finally:
        os.umask(old_umask)
    if result.returncode != 0:
        raise SystemExit(f"portal double: openssl could not make {cert}: {result.stderr.strip()}")


def spki_pin(cert):
    """Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo, as Chromium pins keys."""
    result = subprocess.run(
        ["openssl", "x509", "-in", str(cert), "-noout", "-pubkey"], capture_output=True, text=True
    )
    if result.returncode != 0:
        raise SystemExit(f"portal double: cannot read {cert}: {result.stderr.strip()}")
    body = [line for line in result.stdout.splitlines() if not line.startswith("-----")]
    der = base64.b64decode("".join(body))
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Recorder:
    """The double's shared state: the log, the mode and the queued page commands."""

    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0
        self._mode = dict(DEFAULT_MODE)
        self._commands = {"main": [], "popup": []}
        # An iframe address for the payment page, as a hostile portal might embed; None: none.
        self.payment_frame = None
        self.payment_delay_ms = 0
        # False: pages loaded from then on keep still once loaded (no command fetches, no field
        # polls), for measuring an idle program; such pages take no commands.
        self.driver_polls = True
        # Seconds for which the portal's pages and scripts may be cached (as a real portal's
        # often may); 0: no-store.
        self.cache_max_age = 0
        # KiB of filler in each cached page, for the weight of a real portal's pages.
        self.page_padding_kib = 0
        # {"path", "how"}: every POST to that path is read, recorded and then gets no answer.
        self.post_failure = None
        self._connections = 0

    def add(self, kind, fields):
        with self._lock:
            self._seq += 1
            entry = dict(fields)
            entry.update(seq=self._seq, type=kind, t_mono=time.monotonic(), t_wall=time.time())
            self._entries.append(entry)

    def log(self, since):
        with self._lock:
            return {
                "log": [e for e in self._entries if e["seq"] > since],
                "last_seq": self._seq,
                "mode": dict(self._mode),
                "queued": {role: list(queue) for role, queue in self._commands.items()},
            }

    def reset(self):
        # Sequence numbers go on, so that a test's "since" stays meaningful across resets.
        with self._lock:
            self._entries.clear()
            self._mode = dict(DEFAULT_MODE)
            self.payment_frame = None
            self.payment_delay_ms = 0
            self.driver_polls = True
            self.cache_max_age = 0
            self.page_padding_kib = 0
            self.post_failure = None
            for queue in self._commands.values():
                queue.clear()

    def connection_opened(self, fields):
        """Records a new connection; returns its number (rising, also across resets)."""
        with self._lock:
            self._connections += 1
            number = self._connections
        self.add("connection", dict(fields, state="open", connection=number))
        return number

    def failure_of(self, method, path):
        """How this request is to fail, or None."""
        failure = self.post_failure
        if method == "POST" and failure and failure["path"] == path:
            return failure["how"]
        return None

    def mode(self):
        with self._lock:
            return dict(self._mode)

    def set_mode(self, changes):
        unknown = set(changes) - set(DEFAULT_MODE)
        if unknown:
            raise ValueError(f"unknown mode keys: {sorted(unknown)}")
        for key, value in changes.items():
            if not isinstance(value, int) or isinstance(value, bool) or value < 0:
                raise ValueError(f"{key} must be a non-negative integer, got {value!r}")
        if "root_status" in changes and not 100 <= changes["root_status"] <= 599:
            raise ValueError(f"root_status must be an HTTP status, got {changes['root_status']}")
        with self._lock:
            self._mode.update(changes)
            return dict(self._mode)

    def push(self, command):
        actions = [key for key in ("url", "click", "script", "close") if command.get(key)]
        if len(actions) != 1:
            raise ValueError('a command needs exactly one of "url", "click", "script" or "close"')
        role = command.get("target", "popup" if actions == ["close"] else "main")
        if role not in self._commands:
            raise ValueError(f'target must be "main" or "popup", got {role!r}')
        with self._lock:
            self._commands[role].append({actions[0]: command[actions[0]]})
            return len(self._commands[role])

    def pop(self, role):
        with self._lock:
            queue = self._commands.get(role)
            return queue.pop(0) if queue else None


def render(body, title, jquery=True):
    layout = Template((PAGES / "layout.html").read_text(encoding="utf-8"))
    return layout.substitute(title=title, body=body, jquery=JQUERY_TAG if jquery else "")


def page_template(name, **values):
    text = (PAGES / name).read_text(encoding="utf-8")
    if not values:
        return text
    return Template(text).substitute({key: html.escape(value) for key, value in values.items()})


class PortalHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PortalDouble/1"
    # Idle keep-alive connections end after this many seconds.
    timeout = 30

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write(f"portal double [{self.server.listener}]: {format % args}\n")

    def log_error(self, format, *args):
        sys.stderr.write(f"portal double [{self.server.listener}]: {format % args}\n")

    # --- routing

    def route(self, method):
        # Read the whole body first: whatever is left unread would pass for the next request.
        self.body = b""
        if method == "POST":
            length = self.headers.get("Content-Length", "0")
            if not length.isdigit() or int(length) > MAX_BODY:
                self.close_connection = True
                self.send_json(HTTPStatus.BAD_REQUEST, {"error": f"bad Content-Length {length!r}"})
                return
            self.body = self.rfile.read(int(length))
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/__double/"):
            self.double_endpoint(method, url)
            return
        status, content_type, body, delay_ms = self.portal_page(method, url)
        failure = self.server.recorder.failure_of(method, url.path)
        self.server.recorder.add(
            "request",
            {
                "method": method,
                "host": self.headers.get("Host", ""),
                "path": self.path,
                "status": int(status),
                "listener": self.server.listener,
                "connection": self.request.number,
                "on_connection": next(self.request.requests),
                "failure": failure,
                # Who the engine says asked: "none" for a load the browser itself started.
                "fetch_site": self.headers.get("Sec-Fetch-Site"),
            },
        )
        if self.server.outage_starts_with(method):
            self.reset_connection()
            return
        if failure:
            self.end_without_answer(failure)
            return
        if delay_ms:
            time.sleep(delay_ms / 1000)
        recorder = self.server.recorder
        if method == "GET" and status == HTTPStatus.OK and recorder.cache_max_age:
            self.max_age = recorder.cache_max_age
            if content_type == "text/html" and recorder.page_padding_kib:
                body += b"<!--" + b"." * (recorder.page_padding_kib * 1024 - 7) + b"-->"
        self.send(status, content_type, body)

    def portal_page(self, method, url):
        """Returns (status, content type, body, delay in ms) for a page of the portal."""
        path = url.path
        if path == "/Account/Login":
            return self.account_login(method)
        if path in PAYMENT_FORM_PAGES:
            return payment_form_page(method, url)
        if method != "GET":
            return HTTPStatus.METHOD_NOT_ALLOWED, "text/plain", b"GET only\n", 0
        if path == "/":
            mode = self.server.recorder.mode()
            page = render(page_template("login.html"), "Portal - Giriş")
            return mode["root_status"], "text/html", page.encode(), mode["root_delay_ms"]
        if path == "/js/jquery.min.js":
            return HTTPStatus.OK, "application/javascript", JQUERY.read_bytes(), 0
        if path == "/NoJquery":
            page = render(page_template("simple.html", heading="jQuery'siz sayfa", path=path),
                          "Portal - jQuery'siz", jquery=False)
            return HTTPStatus.OK, "text/html", page.encode(), 0
        if path == "/Popup":
            page = render(page_template("popup.html"), "Portal - Yeni pencere")
            return HTTPStatus.OK, "text/html", page.encode(), 0
        if path == "/Receipt":
            page = render(page_template("receipt.html"), "Portal - Makbuz")
            return HTTPStatus.OK, "text/html", page.encode(), 0
        if path == "/Receipt.pdf":
            return self.receipt_file(url)
        if path == "/Printout":
            rows = "\n".join(f'<p class="Row">Satır {n} ödeme kaydı</p>'
                             for n in range(2, PRINTOUT_ROWS))
            page = render(Template(page_template("printout.html")).substitute(rows=rows),
                          "Portal - Dekont")
            return HTTPStatus.OK, "text/html", page.encode(), 0
        if path == "/Redirect":
            # 302 to a path of the portal.
            to = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            if not to.startswith("/"):
                return HTTPStatus.BAD_REQUEST, "text/plain", b"to must be a path\n", 0
            self.location = to
            return HTTPStatus.FOUND, "text/plain", b"", 0
        if path == "/Frame":
            src = urllib.parse.parse_qs(url.query).get("src", [""])[0]
            if not (src.startswith("/") or src.startswith("https://")):
                message = b"src must be a path or an https URL\n"
                return HTTPStatus.BAD_REQUEST, "text/plain", message, 0
            sandbox = urllib.parse.parse_qs(url.query).get("sandbox")
            frame = page_template("frame.html", src=src)
            if sandbox:
                frame = frame.replace("<iframe ", f'<iframe sandbox="{html.escape(sandbox[0])}" ')
            page = render(frame, "Portal - Çerçeve")
            return HTTPStatus.OK, "text/html", page.encode(), 0
        if path == "/Script":
            # The page's own script, whatever a test needs a page of some site to do by itself.
            code = urllib.parse.parse_qs(url.query).get("run", [""])[0]
            script = json.dumps(code).replace("</", "<\\/")
            body = f"<h1>Betik</h1><script>(0, eval)({script});</script>"
            page = render(body, "Betik")
            return HTTPStatus.OK, "text/html", page.encode(), 0
        framed = self.framed_page(path)
        if framed:
            return framed
        heading = SIMPLE_PAGES.get(path) or next(
            (name for prefix, name in SECTIONS.items() if path.startswith(prefix)), None
        )
        if heading:
            page = render(page_template("simple.html", heading=heading, path=path),
                          f"Portal - {heading}")
            delay_ms = simple_page_delay_ms(url)
            if path == "/Payment/AuthenticatedPayment":
                # The program opens it by its exact address, which takes no ?delay_ms=.
                delay_ms = max(delay_ms, self.server.recorder.payment_delay_ms)
            return HTTPStatus.OK, "text/html", page.encode(), delay_ms
        page = render(page_template("simple.html", heading="Sayfa bulunamadı", path=path),
                      "Portal - Bulunamadı")
        return HTTPStatus.NOT_FOUND, "text/html", page.encode(), 0

    def receipt_file(self, url):
        """The receipt as a PDF shown in the page; ?download=1 offers it as a file (named name=,
        which may be empty or hostile), kind=script offers a shell script instead. Each one
        served is recorded with the digest of its bytes."""
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        number = next(RECEIPT_NUMBERS)
        if query.get("kind") == ["script"]:
            content_type, body = "application/x-sh", b"#!/bin/sh\necho indirilen betik\n"
        else:
            content_type, body = "application/pdf", receipt_pdf(number)
        name = query.get("name", [RECEIPT_NAME])[0]
        # cut=1: the answer ends halfway through the file, as a dropped connection does.
        self.cut_short = query.get("cut") == ["1"]
        how = "attachment" if query.get("download") == ["1"] else "inline"
        # The plain name in ASCII for old clients, the whole one in UTF-8 after it.
        plain = "".join(c if " " <= c < "\x7f" and c not in '"\\' else "_" for c in name)
        self.disposition = how + (
            f"; filename=\"{plain}\"; filename*=UTF-8''{urllib.parse.quote(name, safe='')}"
            if name else "")
        self.server.recorder.add("file", {
            "path": self.path, "host": self.headers.get("Host", ""), "number": number,
            "disposition": self.disposition, "size": len(body),
            "sha256": hashlib.sha256(body).hexdigest()})
        return HTTPStatus.OK, content_type, body, 0

    def framed_page(self, path):
        """The pages with an iframe whose own address does not carry the frame's: /Framed/<id>,
        and the payment page once POST /__double/payment-frame has given it one."""
        if path.startswith("/Framed/") and path[len("/Framed/"):] in FRAMED:
            src = FRAMED[path[len("/Framed/"):]]
            title = "Portal - Çerçeve"
        elif path == "/Payment/AuthenticatedPayment" and self.server.recorder.payment_frame:
            src, title = self.server.recorder.payment_frame, "Portal - Tahsilat"
        else:
            return None
        page = render(page_template("frame.html", src=src), title)
        return HTTPStatus.OK, "text/html", page.encode(), 0
    def account_login(self, method):
        """The login button's check: where the browser goes next, or why not."""
        try:
            login = json.loads(self.body) if method == "POST" else None
            user, password = login["UserName"], login["Password"]
        except (ValueError, TypeError, KeyError):
            return HTTPStatus.BAD_REQUEST, "application/json", b'{"error": "bad login"}', 0
        if user == DEMO_USER and password != DEMO_PASSWORD:
            answer = {"error": "E-posta adresi ya da şifre hatalı."}
        else:
            answer = {"next": "/Admin/Home"}
        return HTTPStatus.OK, "application/json", json.dumps(answer).encode(), 0

    def double_endpoint(self, method, url):
        recorder = self.server.recorder
        endpoint = (method, url.path)
        # What the pages' driver uses, on every host.
        if endpoint == ("GET", "/__double/driver.js"):
            still = b"" if recorder.driver_polls else b"window.KestravaDoubleStill = true;\n"
            self.send(HTTPStatus.OK, "application/javascript", still + DRIVER.read_bytes())
            return
        if endpoint == ("POST", "/__double/record"):
            events = self.read_json()
            if events is None:
                return
            if isinstance(events, dict):
                events = [events]
            if not isinstance(events, list) or not all(isinstance(e, dict) for e in events):
                self.send_json(HTTPStatus.BAD_REQUEST,
                               {"error": "expected an event or a list of events"})
                return
            for event in events:
                recorder.add("event", dict(event, host_header=self.headers.get("Host", "")))
            self.send_json(HTTPStatus.OK, {"recorded": len(events)})
            return
        if endpoint == ("GET", "/__double/next"):
            role = urllib.parse.parse_qs(url.query).get("role", ["main"])[0]
            self.send_json(HTTPStatus.OK, {"command": recorder.pop(role)})
            return
        # The control API answers only on the double's own address, never on a portal page's host.
        host = urllib.parse.urlsplit("//" + self.headers.get("Host", "")).hostname
        if host not in CONTROL_HOSTS:
            self.send_json(HTTPStatus.NOT_FOUND, {"error": f"no such page: {url.path}"})
            return
        if endpoint == ("GET", "/__double/log"):
            since = urllib.parse.parse_qs(url.query).get("since", ["0"])[0]
            if not since.isdigit():
                self.send_json(HTTPStatus.BAD_REQUEST,
                               {"error": f"since must be a number, got {since!r}"})
                return
            self.send_json(HTTPStatus.OK, recorder.log(int(since)))
        elif endpoint == ("POST", "/__double/outage"):
            self.outage_endpoint()
        elif endpoint == ("POST", "/__double/fail-posts"):
            body = self.read_json()
            if body is None:
                return
            if not isinstance(body, dict):
                body = {}
            failure = {"how": body.get("how"), "path": body.get("path", "/Payment/Submit")}
            if (set(body) - {"how", "path"} or failure["how"] not in POST_FAILURES
                    or not isinstance(failure["path"], str) or not failure["path"].startswith("/")):
                self.send_json(HTTPStatus.BAD_REQUEST, {
                    "error": 'expected {"how": "reset" or "close"} and optionally a "path"'})
                return
            recorder.post_failure = failure
            self.send_json(HTTPStatus.OK, {"fail_posts": failure})
        elif endpoint == ("POST", "/__double/reset"):
            recorder.reset()
            self.send_json(HTTPStatus.OK, {"reset": True})
        elif endpoint == ("POST", "/__double/payment-frame"):
            body = self.read_json()
            if body is None:
                return
            src = body.get("src") if isinstance(body, dict) else None
            if src is not None and not (isinstance(src, str) and src.startswith("/")):
                self.send_json(HTTPStatus.BAD_REQUEST, {"error": "src must be a path or null"})
                return
            recorder.payment_frame = src
            self.send_json(HTTPStatus.OK, {"payment_frame": src})
        elif endpoint == ("POST", "/__double/payment-delay"):
            body = self.read_json()
            if body is None:
                return
            ms = body.get("ms") if isinstance(body, dict) else None
            if not isinstance(ms, int) or isinstance(ms, bool) or not 0 <= ms <= MAX_PAGE_DELAY_MS:
                message = f"ms must be an integer from 0 to {MAX_PAGE_DELAY_MS}"
                self.send_json(HTTPStatus.BAD_REQUEST, {"error": message})
                return
            recorder.payment_delay_ms = ms
            self.send_json(HTTPStatus.OK, {"payment_delay_ms": ms})
        elif endpoint == ("POST", "/__double/cache"):
            body = self.read_json()
            if body is None:
                return
            if not isinstance(body, dict):
                body = {}
            values = {key: body.get(key, 0) for key in ("max_age", "padding_kib")}
            if "max_age" not in body or not all(
                    isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 1 << 20
                    for v in values.values()):
                self.send_json(HTTPStatus.BAD_REQUEST, {
                    "error": "max_age (and padding_kib) must be integers from 0 to 1048576"})
                return
            recorder.cache_max_age = values["max_age"]
            recorder.page_padding_kib = values["padding_kib"]
            self.send_json(HTTPStatus.OK, values)
        elif endpoint == ("POST", "/__double/driver"):
            body = self.read_json()
            if body is None:
                return
            polls = body.get("polls") if isinstance(body, dict) else None
            if not isinstance(polls, bool):
                self.send_json(HTTPStatus.BAD_REQUEST, {"error": "polls must be true or false"})
                return
            recorder.driver_polls = polls
            self.send_json(HTTPStatus.OK, {"polls": polls})
        elif endpoint in (("POST", "/__double/mode"), ("POST", "/__double/next")):
            body = self.read_json()
            if body is None:
                return
            try:
                if not isinstance(body, dict):
                    raise ValueError("expected a JSON object")
                if url.path == "/__double/mode":
                    answer = {"mode": recorder.set_mode(body)}
                else:
                    answer = {"queued": recorder.push(body)}
            except ValueError as error:
                self.send_json(HTTPStatus.BAD_REQUEST, {"error": str(error)})
                return
            self.send_json(HTTPStatus.OK, answer)
        else:
            self.send_json(HTTPStatus.NOT_FOUND,
                           {"error": f"no control endpoint {method} {url.path}"})

    # --- outages

    def outage_endpoint(self):
        """POST /__double/outage {"seconds": S, "delay_ms": D} or {"seconds": S, "at_next_post": true}"""
        body = self.read_json()
        if body is None:
            return
        try:
            seconds, delay_ms, at_post = parse_outage(body)
        except ValueError as error:
            self.send_json(HTTPStatus.BAD_REQUEST, {"error": str(error)})
            return
        if at_post:
            self.server.outage_at_next_post(seconds)
            self.send_json(HTTPStatus.OK, {"outage": "at next POST", "seconds": seconds})
            return
        self.send_json(HTTPStatus.OK, {"outage": "scheduled", "seconds": seconds})
        # Answered first: this connection ends with the outage too.
        threading.Thread(target=self.server.outage, args=(seconds, delay_ms), daemon=True).start()

    def reset_connection(self):
        """Ends the connection with a TCP reset and no answer, as a portal that falls over does."""
        self.end_without_answer("reset")

    def end_without_answer(self, how):
        """Ends the connection with no answer: "reset" (TCP RST) or "close" (a clean close)."""
        end_without_answer(self.connection, how)
        self.close_connection = True

    # --- helpers

    def read_json(self):
        """The request's JSON body, or None after answering 400."""
        try:
            return json.loads(self.body)
        except ValueError as error:
            self.send_json(HTTPStatus.BAD_REQUEST, {"error": f"body is not JSON: {error}"})
            return None

    def send_json(self, status, value):
        self.send(status, "application/json", json.dumps(value).encode())

    def send(self, status, content_type, body):
        self.send_response(status)
        if getattr(self, "location", None):
            self.send_header("Location", self.location)
            self.location = None
        if getattr(self, "disposition", None):
            self.send_header("Content-Disposition", self.disposition)
            self.disposition = None
        self.send_header("Content-Type", f"{content_type}; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        max_age, self.max_age = getattr(self, "max_age", 0), 0
        self.send_header("Cache-Control", f"max-age={max_age}" if max_age else "no-store")
        self.end_headers()
        if getattr(self, "cut_short", False):
            self.cut_short = False
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


class H2StreamHandler(PortalHandler):
    """The page logic on one HTTP/2 stream: it reads the stream's request as HTTP/1.1 bytes and
    writes its answer to memory; the connection is the H2Connection's to write or end."""

    @classmethod
    def answer(cls, raw, connection, client_address, server):
        handler = cls(raw, connection, client_address, server)
        return handler.wfile.getvalue(), handler.failure

    def __init__(self, raw, connection, client_address, server):
        self.raw = raw
        self.failure = None
        super().__init__(connection, client_address, server)

    def setup(self):
        self.connection = self.request
        self.rfile = io.BytesIO(self.raw)
        self.wfile = io.BytesIO()

    def finish(self):
        pass

    def end_without_answer(self, how):
        # The whole connection ends, with every stream on it, as when a load balancer drops it.
        self.failure = how
        self.close_connection = True


def remember_server_name(connection, server_name, context):
    """Keeps the name the client asked for (SNI), which tells the browser's connections from the
    control API's (an address has none)."""
    connection.server_name = server_name


class TlsServer(ThreadingHTTPServer):
    """HTTPS on 127.0.0.1; the TLS handshake runs in each connection's own thread."""

    daemon_threads = True

    def __init__(self, port, context, recorder, listener, verbose):
        self.context = context
        context.sni_callback = remember_server_name
        self.recorder = recorder
        self.listener = listener
        self.verbose = verbose
        super().__init__(("127.0.0.1", port), PortalHandler)

    def finish_request(self, request, client_address):
        request.settimeout(10)
        # As a web server's: an answer's head and body, written apart, leave at once.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            connection = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            # Expected on the bad-certificate listener: the browser refuses its key.
            self.recorder.add("handshake_failed", {"listener": self.listener})
            sys.stderr.write(f"portal double [{self.listener}]: TLS handshake failed: {error}\n")
            return
        protocol = connection.selected_alpn_protocol() or "http/1.1"
        # Only connections to a host name are the browser's: the control API is reached by
        # address, and its own connections would crowd the log.
        server_name = getattr(connection, "server_name", None)
        connection.number = server_name and self.recorder.connection_opened(
            {"listener": self.listener, "protocol": protocol, "server_name": server_name})
        connection.requests = itertools.count(1)
        try:
            if protocol == "h2":
                H2Connection(connection, lambda raw: H2StreamHandler.answer(
                    raw, connection, client_address, self)).serve()
            else:
                self.RequestHandlerClass(connection, client_address, self)
        finally:
            connection.close()
            if connection.number:
                self.recorder.add("connection", {
                    "listener": self.listener, "protocol": protocol, "state": "closed",
                    "connection": connection.number,
                    "requests": next(connection.requests) - 1})

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, ssl.SSLError, socket.timeout)):
            sys.stderr.write(f"portal double [{self.listener}]: connection ended: {error}\n")
        else:
            super().handle_error(request, client_address)



# --- the payment form

PAYMENT_FORM_PAGES = ("/Payment/Form", "/Payment/Submit", "/Payment/Idle")


def simple_page_delay_ms(url):
    """?delay_ms=N on a simple page: answered N ms late (at most MAX_PAGE_DELAY_MS)."""
    value = urllib.parse.parse_qs(url.query).get("delay_ms", ["0"])[0]
    return min(int(value), MAX_PAGE_DELAY_MS) if value.isdigit() else 0


def receipt_pdf(number):
    """A one-page A4 PDF whose text a PDF reader finds: the receipt with its number."""
    lines = ["Kestrava Portal - Makbuz", f"Makbuz No: {number}", "Odeme alindi: 1250,00 TL"]
    text = " 0 -24 Td ".join(
        "(" + line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ") Tj"
        for line in lines)
    content = f"BT /F1 16 Tf 72 760 Td {text} ET".encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]"
        b" /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for index, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (index, body)
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(pdf)


def payment_form_page(method, url):
    """The payment form (GET /Payment/Form), what its submission (POST /Payment/Submit) answers
    (a receipt), and the form's idle loads (GET /Payment/Idle, answered late)."""
    path = url.path
    if (method, path) == ("GET", "/Payment/Form"):
        query = urllib.parse.parse_qs(url.query)
        idle = query.get("idle", ["0"])[0]
        target = query.get("target", [""])[0]
        if not (idle.isdigit() and int(idle) <= MAX_IDLE_LOADS) or target not in ("", "_blank"):
            message = f"idle must be 0 to {MAX_IDLE_LOADS}, target empty or _blank\n".encode()
            return HTTPStatus.BAD_REQUEST, "text/plain", message, 0
        form = page_template("payment_form.html", idle=idle, target=target)
        page = render(form, "Portal - Tahsilat formu")
        return HTTPStatus.OK, "text/html", page.encode(), 0
    if (method, path) == ("GET", "/Payment/Idle"):
        return HTTPStatus.OK, "text/plain", b"idle\n", IDLE_LOAD_DELAY_MS
    if (method, path) == ("POST", "/Payment/Submit"):
        page = render(page_template("simple.html", heading="Ödeme alındı", path=path),
                      "Portal - Dekont")
        return HTTPStatus.OK, "text/html", page.encode(), 0
    return HTTPStatus.METHOD_NOT_ALLOWED, "text/plain", f"{method} not allowed here\n".encode(), 0


# --- outages



def parse_outage(body):
    if not isinstance(body, dict) or set(body) - {"seconds", "delay_ms", "at_next_post"}:
        raise ValueError('expected {"seconds": S} with "delay_ms" or "at_next_post"')
    seconds, delay_ms = body.get("seconds"), body.get("delay_ms", 0)
    for name, value in (("seconds", seconds), ("delay_ms", delay_ms)):
        if not isinstance(value, (int, float)) or isinstance(value, bool) or value < 0:
            raise ValueError(f"{name} must be a non-negative number, got {value!r}")
    return seconds, delay_ms, bool(body.get("at_next_post", False))


class PortalServer(TlsServer):
    """The main listener, which can go down for a while: its listening socket is closed, so that
    connections are refused as by a portal that is down, and its open connections end; then it
    listens on the same port again. The log is kept throughout."""

    def __init__(self, *args):
        super().__init__(*args)
        self._lock = threading.Lock()
        self._open = {}
        self._post_outage = None
        self._back = threading.Event()

    def process_request(self, request, client_address):
        with self._lock:
            self._open[request] = request.fileno()
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self._lock:
            self._open.pop(request, None)
        super().shutdown_request(request)

    def outage_at_next_post(self, seconds):
        with self._lock:
            self._post_outage = seconds

    def outage_starts_with(self, method):
        """Whether this request starts an outage; if so it is down already when this returns."""
        with self._lock:
            seconds = self._post_outage if method == "POST" else None
            if seconds is not None:
                self._post_outage = None
        if seconds is None:
            return False
        self.go_down(seconds)
        threading.Thread(target=self.come_back, args=(seconds,), daemon=True).start()
        return True

    def outage(self, seconds, delay_ms=0):
        time.sleep(delay_ms / 1000)
        self.go_down(seconds)
        self.come_back(seconds)

    def go_down(self, seconds):
        self.shutdown()
        self.socket.close()
        with self._lock:
            for fd in self._open.values():
                try:
                    with socket.socket(fileno=os.dup(fd)) as connection:
                        connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        self.recorder.add("outage", {"state": "down", "seconds": seconds})

    def come_back(self, seconds):
        time.sleep(seconds)
        while True:
            self.socket = socket.socket(self.address_family, self.socket_type)
            try:
                self.server_bind()
                break
            except OSError:
                # An outgoing connection may hold the port for a moment.
                self.socket.close()
                time.sleep(0.05)
        self.server_activate()
        self.recorder.add("outage", {"state": "up"})
        self._back.set()

    def serve_through_outages(self):
        while True:
            # A short poll, so that an outage starts at once.
            self.serve_forever(poll_interval=0.05)
            self._back.wait()
            self._back.clear()


def tls_context(cert, key, h2=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["h2", "http/1.1"] if h2 else ["http/1.1"])
    return context


def main():
    parser = argparse.ArgumentParser(description="Local HTTPS double of the payment portal.")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--cert-dir", type=Path, required=True, help="folder for the certificates")
    parser.add_argument("--host", default="portal.kestrava.test", help="the portal's host name")
    parser.add_argument("--bad-cert-port", type=int, default=None,
                        help="also listen here with another key, which the tests do not trust")
    parser.add_argument("--h2", action="store_true",
                        help="offer HTTP/2 as well as HTTP/1.1 on the main listener")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    args = parser.parse_args()

    for needed in (JQUERY, DRIVER):
        if not needed.is_file():
            raise SystemExit(f"portal double: {needed} is missing (see scripts/install-deps)")
    args.cert_dir.mkdir(parents=True, exist_ok=True)
    cert, key = args.cert_dir / "cert.pem", args.cert_dir / "key.pem"
    make_certificate(cert, key, [args.host, OTHER_HOST, HOSTILE_HOST])

    recorder = Recorder()
    server = PortalServer(args.port, tls_context(cert, key, args.h2), recorder, "main",
                          args.verbose)
    port = server.server_address[1]
    ready = {
        "port": port,
        "pin": spki_pin(cert),
        "cert": str(cert.resolve()),
        "control": f"https://127.0.0.1:{port}",
        "host": args.host,
        "h2": args.h2,
    }
    if args.bad_cert_port is not None:
        bad_cert, bad_key = args.cert_dir / "bad-cert.pem", args.cert_dir / "bad-key.pem"
        make_certificate(bad_cert, bad_key, [BAD_CERT_HOST, args.host, OTHER_HOST])
        bad = PortalServer(args.bad_cert_port, tls_context(bad_cert, bad_key), recorder, "bad-cert",
                        args.verbose)
        threading.Thread(target=bad.serve_forever, daemon=True).start()
        ready.update(bad_port=bad.server_address[1], bad_pin=spki_pin(bad_cert),
                     bad_cert=str(bad_cert.resolve()))

    print(json.dumps(ready), flush=True)
    try:
        server.serve_through_outages()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
