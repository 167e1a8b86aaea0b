#!/usr/bin/python3
"""test_version_from_changelog.py SOURCES: the version is the top entry of packaging/changelog. A
new entry there reaches, at the next build of a folder already configured, the package's file
name, the program's version, the desktop entry, the metainfo, the man page and the installed
changelog: no fresh build folder needed, also not in one that kept the version as a setting of
its own. Works on a copy of SOURCES (what git tracks and would add), configured without tests."""

import gzip
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCES = Path(sys.argv[1]).resolve()
DESKTOP_ID = "example.kestrava.tahsilat"

NEW_ENTRY = """kestrava-tahsilat (1.4.2-3) unstable; urgency=medium

  * Yeni sürüm.

 -- Tedarikçi Firma <destek@tedarikci.example>  Wed, 03 Mar 2027 09:30:00 +0000

"""


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def copy_sources(target):
    listed = run(["git", "-C", str(SOURCES), "ls-files", "-z", "--cached", "--others",
                  "--exclude-standard"], check=True).stdout
    for name in filter(None, listed.split("\0")):
        source = SOURCES / name
        if source.is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target / name, follow_symlinks=False)


def what_the_build_says(build):
    """The version (and date) as each piece of the build names it."""
    share = build / "packaging/share"
    entry = (share / f"{DESKTOP_ID}.desktop").read_text(encoding="utf-8")
    metainfo = (share / f"{DESKTOP_ID}.metainfo.xml").read_text(encoding="utf-8")
    man = (share / "kestrava-tahsilat.1").read_text(encoding="utf-8")
    settings = (build / "generated/BuildSettings.h").read_text(encoding="utf-8")
    changelog = gzip.decompress((share / "changelog.Debian.gz").read_bytes()).decode()
    package = build / "package-file-name"
    return {
        "package": package.read_text().strip() if package.exists() else None,
        "program": re.search(r'#define KESTRAVA_VERSION "([^"]*)"', settings).group(1),
        "desktop entry": re.search(r"^X-Kestrava-Version=(.*)$", entry, re.M).group(1),
        "metainfo": re.search(r'<release version="([^"]*)" date="([^"]*)"', metainfo).groups(),
        "man page": re.search(r'^\.TH \S+ 1 "([^"]*)" "Kestrava Tahsilat ([^"]*)"', man,
                              re.M).groups(),
        "changelog": changelog.splitlines()[0],
    }


class VersionFromChangelog(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="version-test-"))
        cls.pristine = cls.tmp / "pristine"
        copy_sources(cls.pristine)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_a_new_changelog_entry_takes_effect_at_the_next_build(self):
        expected = {
            "package": "kestrava-tahsilat_1.4.2-3_amd64.deb",
            "program": "1.4.2",
            "desktop entry": "1.4.2",
            "metainfo": ("1.4.2", "2027-03-03"),
            "man page": ("2027-03-03", "1.4.2"),
            "changelog": "kestrava-tahsilat (1.4.2-3) unstable; urgency=medium",
        }
        # (case, what the first configuration is given): a folder of today's, and one that an
        # earlier build left with the version as a cached setting.
        cases = (("a configured folder", []),
                 ("a folder that kept the version as a setting", ["-DKESTRAVA_VERSION=1.0.0"]))
        for name, first_arguments in cases:
            with self.subTest(name):
                sources = self.tmp / re.sub(r"\W+", "-", name) / "sources"
                build = sources.parent / "build"
                shutil.copytree(self.pristine, sources, symlinks=True)
                configure = run(["cmake", "-S", str(sources), "-B", str(build), "-G", "Ninja",
                                 "-DBUILD_TESTING=OFF", *first_arguments])
                self.assertEqual(configure.returncode, 0, configure.stderr)
                changelog = sources / "packaging/changelog"
                old = what_the_build_says_after(build)
                self.assertNotEqual(old["package"], expected["package"])

                earlier = changelog.read_text(encoding="utf-8") if changelog.exists() else ""
                changelog.write_text(NEW_ENTRY + earlier, encoding="utf-8")
                self.assertEqual(what_the_build_says_after(build), expected)
                cache = (build / "CMakeCache.txt").read_text(encoding="utf-8")
                self.assertNotIn("KESTRAVA_VERSION:", cache)


def what_the_build_says_after(build):
    """Builds the package's small files (which runs the configuration again when its inputs
    changed), then reads them."""
    result = run(["cmake", "--build", str(build), "--target", "kestrava_package_files"])
    if result.returncode != 0:
        raise AssertionError(result.stdout + result.stderr)
    return what_the_build_says(build)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
