#!/usr/bin/python3
"""test_check_reproducible.py SCRIPT: scripts/check-reproducible's comparison (--compare A B)
passes two packages that are the same bytes and refuses two that are not, naming what differs:
the archive member and, inside it, the time or the file. Small stand-in packages built by
dpkg-deb; the check's own two builds of the real package run in scripts/test-package."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(sys.argv[1]).resolve()
NOTE = "usr/share/doc/kestrava-tahsilat/note"


class CheckReproducible(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="reproducible-test-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def package(self, name, note="1.0.0-1", epoch="1797595200"):
        folder = self.tmp / name
        (folder / "DEBIAN").mkdir(parents=True)
        (folder / "DEBIAN/control").write_text(
            "Package: kestrava-tahsilat\nVersion: 1.0.0-1\nArchitecture: amd64\n"
            "Maintainer: Firma <destek@firma.invalid>\nDescription: stand-in\n")
        (folder / NOTE).parent.mkdir(parents=True)
        (folder / NOTE).write_text(note)
        deb = self.tmp / f"{name}.deb"
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-b", str(folder), str(deb)],
                       env=dict(os.environ, SOURCE_DATE_EPOCH=epoch), check=True,
                       capture_output=True)
        return deb

    def test_the_same_bytes_pass_and_a_difference_is_named(self):
        first = self.package("first")
        # (case, the other package, exit status, what the output must name)
        cases = (
            ("the same bytes", self.package("again"), 0, ["the same bytes"]),
            ("another time", self.package("later", epoch="1797681600"), 1,
             ["data.tar.gz differs", "2026-12-19"]),
            ("a file's contents", self.package("other", note="1.0.0-2"), 1,
             ["data.tar.gz differs", NOTE]),
        )
        for name, other, status, named in cases:
            with self.subTest(name):
                result = subprocess.run([str(SCRIPT), "--compare", str(first), str(other)],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                for text in named:
                    self.assertIn(text, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
