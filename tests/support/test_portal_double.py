#!/usr/bin/python3
"""The portal double as a client sees it over HTTPS: its pages, its modes, its control API and
its certificates. What the pages' driver records inside a browser is shown by the end-to-end
tests, which run the real engine."""

import html.parser
import json
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

import h2.config  # noqa: E402
import h2.connection  # noqa: E402
import h2.events  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gui_session import DoubleClient, PortalDouble  # noqa: E402

PORTAL = "portal.kestrava.test"
DOUBLE_DIR = Path(__file__).resolve().parents[2] / "portal-double"
JQUERY = Path("/usr/share/javascript/jquery/jquery.min.js")


class Elements(html.parser.HTMLParser):
    """The elements of a page by id, and its script sources."""

    def __init__(self, text):
        super().__init__()
        self.by_id = {}
        self.scripts = []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.by_id[attrs["id"]] = (tag, attrs)
        if tag == "script" and "src" in attrs:
            self.scripts.append(attrs["src"])


def pin_by_openssl(pem_path):
    """The SPKI pin as the platform notes compute it, with the openssl command line."""
    pipeline = (f"openssl x509 -in '{pem_path}' -pubkey -noout | openssl pkey -pubin -outform der"
                " | openssl dgst -sha256 -binary | base64")
    return subprocess.run(["bash", "-o", "pipefail", "-c", pipeline], capture_output=True,
                          text=True, check=True).stdout.strip()


def served_certificate(port, server_name):
    """The certificate that the listener on port presents, in DER."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
        with context.wrap_socket(raw, server_hostname=server_name) as tls:
            return tls.getpeercert(binary_form=True)


class DoubleTest(unittest.TestCase):
    """Starts one double for the class; each test begins from a reset double."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="portal-double-test-"))
        cls.double = PortalDouble(cls.tmp / "certs", PORTAL, cls.tmp / "double.log")
        cls.double.start()

    @classmethod
    def tearDownClass(cls):
        cls.double.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.double.reset()

    def get(self, path, host=PORTAL, port=None, method="GET", body=None):
        """(status, headers, body text) of a request with the given Host header."""
        context = ssl.create_default_context(cafile=self.double.cert)
        context.check_hostname = False
        port = port or self.double.port
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with context.wrap_socket(raw, server_hostname=host) as tls:
                data = b"" if body is None else json.dumps(body).encode()
                request = (f"{method} {path} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n"
                           f"Content-Length: {len(data)}\r\n\r\n").encode() + data
                tls.sendall(request)
                answer = b""
                while chunk := tls.recv(65536):
                    answer += chunk
        head, _, content = answer.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        headers = dict(line.split(": ", 1) for line in lines[1:])
        return int(lines[0].split()[1]), headers, content.decode()


class PagesTest(DoubleTest):
    def test_start_page_has_the_login_form_the_sub_menu_and_real_jquery(self):
        status, _, page = self.get("/")
        self.assertEqual(status, 200)
        elements = Elements(page)
        self.assertEqual(elements.by_id["UserName"][0], "input")
        self.assertEqual(elements.by_id["UserName"][1]["type"], "text")
        self.assertEqual(elements.by_id["Password"][1]["type"], "password")
        self.assertIn("LoginButton", elements.by_id)
        self.assertIn("mainPageSubMenu", elements.by_id)
        # The driver comes first, so that it sees the page's earliest script errors.
        self.assertEqual(elements.scripts, ["/__double/driver.js", "/js/jquery.min.js"])
        status, _, jquery = self.get("/js/jquery.min.js")
        self.assertEqual(status, 200)
        self.assertEqual(jquery, JQUERY.read_text())

    def test_start_page_offers_print_and_both_kinds_of_popup(self):
        elements = Elements(self.get("/")[2])
        self.assertIn("PrintButton", elements.by_id)
        self.assertIn("PopupButton", elements.by_id)
        self.assertEqual(elements.by_id["PopupLink"][1]["target"], "_blank")
        self.assertEqual(elements.by_id["PopupLink"][1]["href"], "/Popup")

    def test_portal_pages_answer_with_the_sub_menu(self):
        cases = [
            # path, status, has jQuery
            ("/Admin/Home", 200, True),
            ("/Payment/AuthenticatedPayment", 200, True),
            ("/VPosTransaction/Index", 200, True),
            ("/VPosTransaction/Detail/7?x=1", 200, True),
            ("/CurrentAccount/Index", 200, True),
            ("/CurrentAccount/Statement?id=3", 200, True),
            ("/Page/admin/home", 200, True),
            ("/Popup", 200, True),
            ("/NoJquery", 200, False),
            ("/admin/home", 404, True),
        ]
        for path, status, has_jquery in cases:
            with self.subTest(path=path):
                answer, _, page = self.get(path, host="elsewhere.test")
                self.assertEqual(answer, status)
                elements = Elements(page)
                self.assertIn("mainPageSubMenu", elements.by_id)
                self.assertIn("/__double/driver.js", elements.scripts)
                self.assertEqual("/js/jquery.min.js" in elements.scripts, has_jquery)

    def test_frame_page_embeds_the_given_address(self):
        for src in ("/Admin/Home", f"https://{PORTAL}/Admin/Home?a=1&b=2"):
            with self.subTest(src=src):
                status, _, page = self.get("/Frame?src=" + urllib.parse.quote(src, safe=""))
                self.assertEqual(status, 200)
                self.assertEqual(Elements(page).by_id["Frame"][1]["src"], src)

    def test_frame_page_refuses_other_schemes(self):
        status, _, _ = self.get("/Frame?src=" + urllib.parse.quote("javascript:alert(1)"))
        self.assertEqual(status, 400)

    def test_pages_are_never_cached(self):
        _, headers, _ = self.get("/")
        self.assertEqual(headers["Cache-Control"], "no-store")


class DemoAccountTest(DoubleTest):
    def login(self, user, password):
        status, _, body = self.get("/Account/Login", method="POST",
                                   body={"UserName": user, "Password": password})
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_the_login_button_lets_in_the_demo_account_and_no_wrong_password_for_it(self):
        cases = [
            ("demo@kestrava.example", "Demo-Kasa-2026", {"next": "/Admin/Home"}),
            ("demo@kestrava.example", "demo-kasa-2026",
             {"error": "E-posta adresi ya da şifre hatalı."}),
            ("demo@kestrava.example", "", {"error": "E-posta adresi ya da şifre hatalı."}),
            ("kasa@firma.example", "Gizli-123", {"next": "/Admin/Home"}),
        ]
        for user, password, answer in cases:
            with self.subTest(user=user, password=password):
                self.assertEqual(self.login(user, password), answer)

    def test_a_login_without_both_fields_is_refused(self):
        for body in ({"UserName": "demo@kestrava.example"}, [], "x"):
            with self.subTest(body=body):
                status, _, _ = self.get("/Account/Login", method="POST", body=body)
                self.assertEqual(status, 400)


class ModesTest(DoubleTest):
    def test_not_found_mode_answers_404_with_the_form(self):
        self.double.mode(root_status=404)
        status, _, page = self.get("/")
        self.assertEqual(status, 404)
        self.assertIn("UserName", Elements(page).by_id)
        self.assertEqual(self.get("/Admin/Home")[0], 200)

    def test_slow_mode_delays_the_start_page(self):
        self.double.mode(root_delay_ms=400)
        started = time.monotonic()
        status, _, _ = self.get("/")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)

    def test_reset_restores_the_normal_mode(self):
        self.double.mode(root_status=404, root_delay_ms=100)
        self.double.reset()
        self.assertEqual(self.double.state()["mode"], {"root_status": 200, "root_delay_ms": 0})
        self.assertEqual(self.get("/")[0], 200)

    def test_bad_modes_are_refused(self):
        for body in ({"root_status": 42}, {"root_delay_ms": -1}, {"root_delay_ms": "5"},
                     {"unreachable": True}, [1]):
            with self.subTest(body=body):
                status, _, answer = self.get("/__double/mode", host="127.0.0.1", method="POST",
                                             body=body)
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(answer))
        self.assertEqual(self.double.state()["mode"], {"root_status": 200, "root_delay_ms": 0})


class CacheTest(DoubleTest):
    def cache_control(self, path, method="GET", body=None):
        return self.get(path, method=method, body=body)[1]["Cache-Control"]

    def test_pages_may_be_cached_when_told_until_reset(self):
        self.assertEqual(self.cache_control("/Page/a"), "no-store")
        self.double.call("POST", "/__double/cache", {"max_age": 600})
        for path in ("/Page/a", "/js/jquery.min.js", "/"):
            with self.subTest(path=path):
                self.assertEqual(self.cache_control(path), "max-age=600")
        # Never the driver, a missing page or a POST's answer.
        self.assertEqual(self.cache_control("/__double/driver.js"), "no-store")
        self.assertEqual(self.cache_control("/Nowhere"), "no-store")
        self.assertEqual(self.cache_control("/Payment/Submit", method="POST",
                                            body={"Amount": "1"}), "no-store")
        self.double.reset()
        self.assertEqual(self.cache_control("/Page/a"), "no-store")

    def test_cached_pages_carry_the_padding_asked_for(self):
        plain = len(self.get("/Page/a")[2])
        self.double.call("POST", "/__double/cache", {"max_age": 60, "padding_kib": 4})
        _, headers, page = self.get("/Page/a")
        self.assertEqual(len(page), plain + 4096)
        self.assertTrue(page.endswith("-->"))
        self.assertEqual(Elements(page).scripts, Elements(self.get("/Page/a")[2]).scripts)
        script = self.get("/js/jquery.min.js")[2]
        self.assertEqual(script, JQUERY.read_text())

    def test_bad_cache_ages_are_refused(self):
        for body in ({"max_age": -1}, {"max_age": "60"}, {"max_age": True}, {}, [1],
                     {"max_age": 60, "padding_kib": -1}, {"padding_kib": 4}):
            with self.subTest(body=body):
                status, _, answer = self.get("/__double/cache", host="127.0.0.1", method="POST",
                                             body=body)
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(answer))
        self.assertEqual(self.cache_control("/Page/a"), "no-store")


class StillDriverTest(DoubleTest):
    STILL = "window.KestravaDoubleStill = true;"

    def test_the_driver_polls_unless_told_to_keep_still_until_reset(self):
        self.assertNotIn(self.STILL, self.get("/__double/driver.js")[2])
        self.double.call("POST", "/__double/driver", {"polls": False})
        status, _, driver = self.get("/__double/driver.js", host=PORTAL)
        self.assertEqual(status, 200)
        self.assertTrue(driver.startswith(self.STILL + "\n"), driver[:80])
        self.double.reset()
        self.assertNotIn(self.STILL, self.get("/__double/driver.js")[2])

    def test_bad_driver_settings_are_refused_and_not_served_on_portal_hosts(self):
        for body in ({"polls": 0}, {"polls": "no"}, {}, [False]):
            with self.subTest(body=body):
                status, _, _ = self.get("/__double/driver", host="127.0.0.1", method="POST",
                                        body=body)
                self.assertEqual(status, 400)
        status, _, _ = self.get("/__double/driver", host=PORTAL, method="POST",
                                body={"polls": False})
        self.assertEqual(status, 404)
        self.assertNotIn(self.STILL, self.get("/__double/driver.js")[2])


class ControlTest(DoubleTest):
    def test_log_records_each_page_request_with_its_host(self):
        before = time.time()
        self.get("/Admin/Home?x=1", host=PORTAL)
        self.get("/", host="elsewhere.test")
        requests = self.double.requests()
        self.assertEqual([(r["host"], r["path"], r["status"]) for r in requests],
                         [(PORTAL, "/Admin/Home?x=1", 200), ("elsewhere.test", "/", 200)])
        self.assertLess(requests[0]["seq"], requests[1]["seq"])
        self.assertGreaterEqual(requests[0]["t_wall"], before)
        self.assertLessEqual(requests[0]["t_mono"], requests[1]["t_mono"])

    def test_recorded_events_come_back_in_the_log(self):
        events = [{"kind": "load", "path": "/", "user_name": "a@b.c", "n": 1},
                  {"kind": "change", "path": "/", "user_name": "a@b.c", "n": 2}]
        status, _, _ = self.get("/__double/record", host=PORTAL, method="POST", body=events)
        self.assertEqual(status, 200)
        logged = self.double.events()
        self.assertEqual([(e["kind"], e["n"], e["host_header"]) for e in logged],
                         [("load", 1, PORTAL), ("change", 2, PORTAL)])
        self.assertEqual(self.double.events(kind="change")[0]["user_name"], "a@b.c")

    def test_page_commands_are_handed_out_in_order_by_role(self):
        self.double.next("/Admin/Home")
        self.double.click("LoginButton")
        self.double.close_popup()

        def take(role):
            return json.loads(self.get(f"/__double/next?role={role}")[2])["command"]

        self.assertEqual(take("popup"), {"close": True})
        self.assertEqual(take("main"), {"url": "/Admin/Home"})
        self.assertEqual(take("main"), {"click": "LoginButton"})
        self.assertIsNone(take("main"))
        self.assertIsNone(take("popup"))

    def test_reset_clears_the_log_and_the_queue_and_numbers_go_on(self):
        self.get("/")
        self.double.next("/x")
        last = self.double.last_seq()
        self.double.reset()
        self.assertEqual(self.double.log(), [])
        self.assertEqual(self.double.state()["queued"], {"main": [], "popup": []})
        self.get("/")
        self.assertGreater(self.double.log()[0]["seq"], last)

    def test_log_since_returns_only_newer_entries(self):
        self.get("/")
        mark = self.double.last_seq()
        self.get("/Admin/Home")
        self.assertEqual([r["path"] for r in self.double.requests(since=mark)], ["/Admin/Home"])

    def test_control_api_is_not_served_on_portal_host_names(self):
        for host in (PORTAL, "elsewhere.test"):
            with self.subTest(host=host):
                self.assertEqual(self.get("/__double/log", host=host)[0], 404)
                status, _, _ = self.get("/__double/mode", host=host, method="POST",
                                        body={"root_status": 404})
                self.assertEqual(status, 404)
                self.assertEqual(self.get("/__double/driver.js", host=host)[0], 200)
        self.assertEqual(self.double.state()["mode"]["root_status"], 200)

    def test_client_from_environment_reaches_the_same_double(self):
        client = DoubleClient.from_env({"KESTRAVA_DOUBLE_CONTROL": self.double.control,
                                        "KESTRAVA_DOUBLE_CERT": self.double.cert})
        client.mode(root_status=404)
        self.assertEqual(self.get("/")[0], 404)


class CertificateTest(DoubleTest):
    def test_printed_pin_is_the_served_key(self):
        served = self.tmp / "served.pem"
        served.write_text(ssl.DER_cert_to_PEM_cert(served_certificate(self.double.port, PORTAL)))
        self.assertEqual(pin_by_openssl(served), self.double.pin)

    def test_bad_certificate_listener_serves_another_key(self):
        served = self.tmp / "served-bad.pem"
        served.write_text(ssl.DER_cert_to_PEM_cert(served_certificate(self.double.bad_port,
                                                                      "badcert.test")))
        self.assertEqual(pin_by_openssl(served), self.double.bad_pin)
        self.assertNotEqual(self.double.bad_pin, self.double.pin)
        # A client that trusts the double's certificate refuses this listener.
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.get("/", host="badcert.test", port=self.double.bad_port)

    def test_certificate_names_the_portal_and_the_other_host(self):
        context = ssl.create_default_context(cafile=self.double.cert)
        for name in (PORTAL, "elsewhere.test"):
            with self.subTest(name=name):
                with socket.create_connection(("127.0.0.1", self.double.port), timeout=5) as raw:
                    with context.wrap_socket(raw, server_hostname=name) as tls:
                        self.assertEqual(tls.version()[:3], "TLS")
        with self.assertRaises(ssl.SSLCertVerificationError):
            with socket.create_connection(("127.0.0.1", self.double.port), timeout=5) as raw:
                context.wrap_socket(raw, server_hostname="other.test")

    def test_restart_keeps_the_certificate_and_the_port(self):
        tmp = Path(tempfile.mkdtemp(prefix="portal-double-restart-"))
        double = PortalDouble(tmp / "certs", PORTAL, tmp / "double.log")
        try:
            double.start()
            pin, port = double.pin, double.port
            double.stop()
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=5)
            double.start()
            self.assertEqual((double.pin, double.port), (pin, port))
            self.assertEqual(pin_by_openssl(tmp / "certs" / "cert.pem"), pin)
        finally:
            double.stop()
            shutil.rmtree(tmp, ignore_errors=True)


class DriverScriptTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("node"), "node is not installed")
    def test_driver_script_parses(self):
        result = subprocess.run(["node", "--check", str(DOUBLE_DIR / "driver.js")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


class OutageTest(DoubleTest):
    def test_an_outage_refuses_connections_then_listens_on_the_same_port_again(self):
        self.get("/Admin/Home")
        since = self.double.last_seq()
        self.double.outage(1)
        time.sleep(0.3)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.double.port), timeout=5)
        time.sleep(1)
        self.double.wait_until_up(since, 10)
        self.assertEqual(self.get("/Admin/Home")[0], 200)
        # The log went through it whole.
        self.assertEqual([r["path"] for r in self.double.requests()], ["/Admin/Home"] * 2)
        down, up = [o for o in self.double.log(since) if o["type"] == "outage"]
        self.assertEqual((down["state"], up["state"]), ("down", "up"))
        self.assertAlmostEqual(up["t_mono"] - down["t_mono"], 1, delta=0.3)

    def test_the_post_that_starts_an_outage_is_recorded_and_gets_no_answer(self):
        since = self.double.last_seq()
        self.double.outage(1, at_next_post=True)
        self.assertEqual(self.get("/Payment/Form")[0], 200)
        with self.assertRaises((ConnectionError, ValueError, IndexError, ssl.SSLError)):
            self.get("/Payment/Submit", method="POST", body={})
        self.double.wait_until_up(since, 10)
        status, _, page = self.get("/Payment/Submit", method="POST", body={})
        self.assertEqual(status, 200)
        self.assertIn("Ödeme alındı", page)
        self.assertEqual([(r["method"], r["path"]) for r in self.double.requests(since)],
                         [("GET", "/Payment/Form"), ("POST", "/Payment/Submit"),
                          ("POST", "/Payment/Submit")])

    def test_a_refused_handshake_is_counted(self):
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.get("/", host="badcert.test", port=self.double.bad_port)
        self.assertEqual([e["listener"] for e in self.double.log()
                          if e["type"] == "handshake_failed"], ["bad-cert"])


def raw_request(method, path, body=b"", host=PORTAL):
    return (f"{method} {path} HTTP/1.1\r\nHost: {host}\r\nContent-Length: {len(body)}\r\n"
            "\r\n").encode() + body


class ConnectionEnded(Exception):
    """How the server ended a connection: "reset" (TCP RST), "closed" (TLS's close_notify) or
    "cut" (an end without close_notify)."""


class TlsClient:
    """TLS over memory buffers on a plain socket, so that a reset, a close_notify and an end
    without one are told apart (an ordinary TLS socket reads all three as an end)."""

    def __init__(self, port, cert, alpn=("http/1.1",)):
        context = ssl.create_default_context(cafile=cert)
        context.set_alpn_protocols(list(alpn))
        self.raw = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_hostname=PORTAL)
        self.retry(self.tls.do_handshake)

    def selected_alpn_protocol(self):
        return self.tls.selected_alpn_protocol()

    def retry(self, operation):
        while True:
            try:
                result = operation()
                self.flush()
                return result
            except ssl.SSLWantReadError:
                self.flush()
                try:
                    data = self.raw.recv(65536)
                except ConnectionResetError:
                    raise ConnectionEnded("reset")
                if data:
                    self.incoming.write(data)
                else:
                    self.incoming.write_eof()
            except ssl.SSLZeroReturnError:
                raise ConnectionEnded("closed")
            except ssl.SSLEOFError:
                raise ConnectionEnded("cut")

    def flush(self):
        if self.outgoing.pending:
            self.raw.sendall(self.outgoing.read())

    def sendall(self, data):
        self.tls.write(data)
        self.flush()

    def recv(self, size=65536):
        data = self.retry(lambda: self.tls.read(size))
        if not data:
            # What a read gives after the peer's close_notify.
            raise ConnectionEnded("closed")
        return data

    def close(self):
        self.raw.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_answer(tls):
    """One answer on a kept-alive connection: ("answer", status), or how the connection ended
    without one (ConnectionEnded's reasons)."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            data += tls.recv(65536)
    except ConnectionEnded as ended:
        return str(ended), None
    head, _, content = data.partition(b"\r\n\r\n")
    length = int(next(line.split(b":")[1] for line in head.split(b"\r\n")
                      if line.lower().startswith(b"content-length:")))
    while len(content) < length:
        content += tls.recv(65536)
    return "answer", int(head.split()[1])


class FailingPostsTest(DoubleTest):
    def connect(self):
        return TlsClient(self.double.port, self.double.cert)

    def test_a_post_to_the_path_is_read_and_recorded_then_its_kept_alive_connection_ends(self):
        for how, ending in (("reset", "reset"), ("close", "closed")):
            with self.subTest(how=how):
                self.double.reset()
                self.double.fail_posts(how)
                since = self.double.last_seq()
                # Every copy fails, on whichever connection it comes, until reset.
                for _ in range(2):
                    with self.connect() as tls:
                        tls.sendall(raw_request("GET", "/Payment/Form"))
                        self.assertEqual(read_answer(tls), ("answer", 200))
                        tls.sendall(raw_request("POST", "/Payment/Submit", b"Amount=1"))
                        self.assertEqual(read_answer(tls), (ending, None))
                requests = self.double.requests(since)
                self.assertEqual([(r["method"], r["path"], r["failure"]) for r in requests],
                                 [("GET", "/Payment/Form", None), ("POST", "/Payment/Submit", how)]
                                 * 2)
                # The POST was the second request on a connection that had answered one.
                self.assertEqual([r["on_connection"] for r in requests], [1, 2, 1, 2])
                self.assertEqual(requests[0]["connection"], requests[1]["connection"])
                self.assertNotEqual(requests[1]["connection"], requests[2]["connection"])
                # No outage: the portal listens throughout.
                self.assertEqual(self.double.outages(since), [])

    def test_other_requests_are_answered_and_reset_ends_the_failures(self):
        self.double.fail_posts("reset", path="/Page/form")
        with self.connect() as tls:
            tls.sendall(raw_request("POST", "/Payment/Submit", b"Amount=1"))
            self.assertEqual(read_answer(tls), ("answer", 200))
            tls.sendall(raw_request("GET", "/Page/form"))
            self.assertEqual(read_answer(tls), ("answer", 200))
            tls.sendall(raw_request("POST", "/Page/form"))
            self.assertEqual(read_answer(tls), ("reset", None))
        self.double.reset()
        self.assertEqual(self.get("/Payment/Submit", method="POST", body={})[0], 200)

    def test_bad_failures_are_refused(self):
        for body in ({"how": "drop"}, {}, {"how": "reset", "path": "Payment"},
                     {"how": "close", "extra": 1}, ["reset"]):
            with self.subTest(body=body):
                status, _, answer = self.get("/__double/fail-posts", host="127.0.0.1",
                                             method="POST", body=body)
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(answer))
        self.assertEqual(self.get("/Payment/Submit", method="POST", body={})[0], 200)

    def test_connections_to_a_host_name_are_recorded_with_their_requests(self):
        since = self.double.last_seq()
        with self.connect() as tls:
            for path in ("/Admin/Home", "/Page/a"):
                tls.sendall(raw_request("GET", path))
                self.assertEqual(read_answer(tls), ("answer", 200))
        self.get("/Admin/Home", host="elsewhere.test")
        opened = self.double.connections(since, state="open")
        self.assertEqual([(c["server_name"], c["protocol"]) for c in opened],
                         [(PORTAL, "http/1.1"), ("elsewhere.test", "http/1.1")])
        closed = wait_for_entries(lambda: self.double.connections(since, state="closed"), 2)
        self.assertEqual(sorted((c["connection"], c["requests"]) for c in closed),
                         [(opened[0]["connection"], 2), (opened[1]["connection"], 1)])
        requests = self.double.requests(since)
        self.assertEqual([r["connection"] for r in requests],
                         [opened[0]["connection"]] * 2 + [opened[1]["connection"]])


def wait_for_entries(entries, count, timeout=5.0):
    deadline = time.monotonic() + timeout
    while len(found := entries()) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    return found


class IdleLoadsTest(DoubleTest):
    def test_the_payment_form_makes_the_idle_loads_asked_for(self):
        for idle in ("0", "4", "12"):
            with self.subTest(idle=idle):
                status, _, page = self.get(f"/Payment/Form?idle={idle}")
                self.assertEqual(status, 200)
                self.assertIn(f"i < {idle};", page)
                self.assertIn('fetch("/Payment/Idle?n=" + i', page)
                self.assertIn("PayButton", Elements(page).by_id)
                self.assertEqual(Elements(page).by_id["PaymentForm"][1]["target"], "")
        page = self.get("/Payment/Form?target=_blank")[2]
        self.assertEqual(Elements(page).by_id["PaymentForm"][1]["target"], "_blank")
        for query in ("idle=13", "idle=-1", "idle=x", "target=_top"):
            with self.subTest(query=query):
                self.assertEqual(self.get(f"/Payment/Form?{query}")[0], 400)

    def test_an_idle_load_is_answered_late(self):
        started = time.monotonic()
        self.assertEqual(self.get("/Payment/Idle?n=0")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)


class H2Client:
    """A client of the double over HTTP/2 (python3-h2 on a TLS connection that offers h2)."""

    def __init__(self, port, cert):
        self.tls = TlsClient(port, cert, alpn=("h2", "http/1.1"))
        self.protocol = self.tls.selected_alpn_protocol()
        self.h2 = h2.connection.H2Connection(h2.config.H2Configuration(client_side=True))
        self.h2.initiate_connection()
        self.tls.sendall(self.h2.data_to_send())
        self.answers = {}

    def send(self, method, path, body=b""):
        stream = self.h2.get_next_available_stream_id()
        headers = [(":method", method), (":path", path), (":scheme", "https"),
                   (":authority", PORTAL), ("content-length", str(len(body)))]
        self.h2.send_headers(stream, headers, end_stream=not body)
        if body:
            self.h2.send_data(stream, body, end_stream=True)
        self.tls.sendall(self.h2.data_to_send())
        self.answers[stream] = {"status": None, "body": b"", "ended": False}
        return stream

    def run(self, until):
        """Reads until until() holds; returns how the connection ended meanwhile, or None."""
        while not until():
            try:
                data = self.tls.recv(65536)
            except ConnectionEnded as ended:
                return str(ended)
            for event in self.h2.receive_data(data):
                if isinstance(event, h2.events.ResponseReceived):
                    self.answers[event.stream_id]["status"] = int(dict(event.headers)[b":status"])
                elif isinstance(event, h2.events.DataReceived):
                    self.answers[event.stream_id]["body"] += event.data
                    self.h2.acknowledge_received_data(event.flow_controlled_length,
                                                      event.stream_id)
                elif isinstance(event, h2.events.StreamEnded):
                    self.answers[event.stream_id]["ended"] = True
            self.tls.sendall(self.h2.data_to_send())
        return None

    def close(self):
        self.tls.close()


class H2Test(unittest.TestCase):
    """A double started with --h2: the same pages and failures over HTTP/2."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="portal-double-h2-"))
        cls.double = PortalDouble(cls.tmp / "certs", PORTAL, cls.tmp / "double.log", h2=True)
        cls.double.start()

    @classmethod
    def tearDownClass(cls):
        cls.double.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.double.reset()
        self.since = self.double.last_seq()
        self.client = H2Client(self.double.port, self.double.cert)
        self.addCleanup(self.client.close)

    def test_pages_are_served_on_streams_of_one_connection(self):
        self.assertEqual(self.client.protocol, "h2")
        since = self.since
        streams = [self.client.send("GET", path) for path in
                   ("/Payment/Form?idle=2", "/js/jquery.min.js", "/Payment/Idle?n=0")]
        streams.append(self.client.send("POST", "/Payment/Submit", b"Amount=1"))
        self.assertIsNone(self.client.run(
            lambda: all(self.client.answers[s]["ended"] for s in streams)))
        answers = [self.client.answers[s] for s in streams]
        self.assertEqual([a["status"] for a in answers], [200] * 4)
        self.assertIn(b'id="PayButton"', answers[0]["body"])
        # A body larger than the flow-control window a client starts with.
        self.assertEqual(answers[1]["body"], JQUERY.read_bytes())
        self.assertIn("Ödeme alındı".encode(), answers[3]["body"])
        connections = self.double.connections(since, state="open")
        self.assertEqual([(c["protocol"], c["server_name"]) for c in connections],
                         [("h2", PORTAL)])
        self.assertEqual({r["connection"] for r in self.double.requests(since)},
                         {connections[0]["connection"]})

    def test_a_failing_post_ends_the_whole_connection_with_its_other_streams(self):
        for how, ending in (("reset", "reset"), ("close", "closed")):
            with self.subTest(how=how):
                self.double.fail_posts(how)
                since = self.double.last_seq()
                client = H2Client(self.double.port, self.double.cert)
                try:
                    form = client.send("GET", "/Payment/Form")
                    self.assertIsNone(client.run(lambda: client.answers[form]["ended"]))
                    # Answered late: still open when the POST comes.
                    idle = client.send("GET", "/Payment/Idle?n=0")
                    client.send("POST", "/Payment/Submit", b"Amount=1")
                    self.assertEqual(client.run(lambda: False), ending)
                    self.assertIsNone(client.answers[idle]["status"])
                finally:
                    client.close()
                requests = self.double.requests(since)
                self.assertEqual([(r["method"], r["path"], r["failure"]) for r in requests],
                                 [("GET", "/Payment/Form", None),
                                  ("GET", "/Payment/Idle?n=0", None),
                                  ("POST", "/Payment/Submit", how)])
                self.double.reset()

    def test_a_client_without_h2_gets_http_1_1(self):
        context = ssl.create_default_context(cafile=self.double.cert)
        context.set_alpn_protocols(["http/1.1"])
        with socket.create_connection(("127.0.0.1", self.double.port), timeout=5) as raw:
            with context.wrap_socket(raw, server_hostname=PORTAL) as tls:
                self.assertEqual(tls.selected_alpn_protocol(), "http/1.1")
                tls.sendall(raw_request("GET", "/Admin/Home"))
                self.assertEqual(read_answer(tls), ("answer", 200))


if __name__ == "__main__":
    unittest.main()
