#!/usr/bin/python3
"""test_desktop_metadata.py SHARE ID VERSION PACKAGING: the desktop entry and the AppStream
metainfo that the package installs pass their validators and agree with each other and with the
program; a homepage given to the build lands in the metainfo and passes the validator's check that
it answers; the package depends on what Qt needs at run time beyond the libraries it links.
PACKAGING is the source folder with the metainfo's template and script."""

import http.server
import re
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

SHARE, DESKTOP_ID, VERSION = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
PACKAGING = Path(sys.argv[4])
# The class of the program's window (its executable's name), as xprop WM_CLASS shows it.
WINDOW_CLASS = "kestrava-tahsilat"


def desktop_entry():
    lines = (SHARE / f"{DESKTOP_ID}.desktop").read_text(encoding="utf-8").splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


class DesktopMetadata(unittest.TestCase):
    def test_the_validators_pass(self):
        for command in (["desktop-file-validate", str(SHARE / f"{DESKTOP_ID}.desktop")],
                        # With the network checks: an address in it must answer.
                        ["appstreamcli", "validate", "--pedantic",
                         str(SHARE / f"{DESKTOP_ID}.metainfo.xml")]):
            with self.subTest(command=command[0]):
                result = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotRegex(result.stdout + result.stderr, r"(?m)^[EWP]:")

    def test_the_entry_names_the_program_in_turkish_and_matches_its_window(self):
        entry = desktop_entry()
        expected = {
            "Name": "Kestrava Tahsilat", "GenericName": "Kartla Tahsilat",
            "Categories": "Office;Finance;Qt;", "Exec": "kestrava-tahsilat",
            "Icon": DESKTOP_ID, "StartupWMClass": WINDOW_CLASS,
            "X-Kestrava-Version": VERSION,
        }
        self.assertEqual({key: entry.get(key) for key in expected}, expected)
        self.assertIn("tahsilat", entry["Keywords"].split(";"))
        self.assertIn("Ödeme", entry["Comment"])

    def test_the_metainfo_has_the_same_id_and_version(self):
        component = ElementTree.parse(SHARE / f"{DESKTOP_ID}.metainfo.xml").getroot()
        self.assertEqual(component.findtext("id"), DESKTOP_ID)
        self.assertEqual(component.findtext("launchable"), f"{DESKTOP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), VERSION)
        self.assertIn("tahsilat", component.findtext("summary"))

    def write_metainfo(self, folder, homepage):
        output = Path(folder) / f"{DESKTOP_ID}.metainfo.xml"
        result = subprocess.run(
            ["cmake", f"-DTEMPLATE={PACKAGING / 'metainfo.xml.in'}", f"-DOUTPUT={output}",
             f"-DDESKTOP_ID={DESKTOP_ID}", f"-DVERSION={VERSION}", "-DRELEASE_DATE=2026-12-18",
             f"-DHOMEPAGE={homepage}", "-P", str(PACKAGING / "write-metainfo.cmake")],
            capture_output=True, text=True)
        return result, output

    def test_a_homepage_given_to_the_build_is_named_and_must_answer(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                 http.server.SimpleHTTPRequestHandler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        answering = f"http://127.0.0.1:{server.server_address[1]}/"
        server_gone = http.server.HTTPServer(("127.0.0.1", 0), None)
        silent = f"http://127.0.0.1:{server_gone.server_address[1]}/"
        server_gone.server_close()
        for homepage, valid in ((answering, True), (silent, False)):
            with self.subTest(homepage=homepage), tempfile.TemporaryDirectory() as folder:
                result, output = self.write_metainfo(folder, homepage)
                self.assertEqual(result.returncode, 0, result.stderr)
                component = ElementTree.parse(output).getroot()
                self.assertEqual(component.find("url[@type='homepage']").text, homepage)
                check = subprocess.run(["appstreamcli", "validate", "--pedantic", str(output)],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode == 0, valid, check.stdout)

    def test_a_homepage_that_is_not_a_plain_address_is_refused(self):
        for homepage in ('https://firma.example/"><url>', "ftp://firma.example/",
                         "https://firma.example/a b"):
            with self.subTest(homepage=homepage), tempfile.TemporaryDirectory() as folder:
                result, output = self.write_metainfo(folder, homepage)
                self.assertNotEqual(result.returncode, 0)
                self.assertFalse(output.exists())

    def test_the_default_build_names_no_homepage(self):
        component = ElementTree.parse(SHARE / f"{DESKTOP_ID}.metainfo.xml").getroot()
        self.assertIsNone(component.find("url"))

    def test_the_package_depends_on_what_qt_loads_by_name(self):
        # Named in Depends, since no binary links them: Qt's Turkish texts, the public suffix
        # list, and the Wayland platform (without it Qt aborts in a Wayland-only session).
        settings = (SHARE.parents[1] / "CPackConfig.cmake").read_text(encoding="utf-8")
        depends = re.search(r'set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\)', settings)
        self.assertIsNotNone(depends, "no Depends in the build's package settings")
        self.assertLessEqual({"qt6-translations-l10n", "publicsuffix", "qt6-wayland"},
                             {name.strip() for name in depends.group(1).split(",")})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
