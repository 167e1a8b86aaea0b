#!/usr/bin/python3
"""test_desktop_metadata.py SHARE ID VERSION: the desktop entry and the AppStream metainfo that
the package installs pass their validators and agree with each other and with the program."""

import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

SHARE, DESKTOP_ID, VERSION = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
# The class of the program's window (its executable's name), as xprop WM_CLASS shows it.
WINDOW_CLASS = "kestrava-tahsilat"


def desktop_entry():
    lines = (SHARE / f"{DESKTOP_ID}.desktop").read_text(encoding="utf-8").splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


class DesktopMetadata(unittest.TestCase):
    def test_the_validators_pass(self):
        for command in (["desktop-file-validate", str(SHARE / f"{DESKTOP_ID}.desktop")],
                        # The homepage is a placeholder under .example, never reachable.
                        ["appstreamcli", "validate", "--pedantic", "--no-net",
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
