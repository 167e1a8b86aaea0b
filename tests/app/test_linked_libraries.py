#!/usr/bin/python3
"""test_linked_libraries.py PROGRAM MODULE INSTALLED LAUNCHER INSTALLED_PATH: the program starts
without libsecret and GIO, which only the keyring module links, and finds that module on its own
library path; the package's program has the package's path; no binary looks in the folder it is
started from."""

import subprocess
import sys
import unittest
from pathlib import Path

PROGRAM, MODULE, INSTALLED, LAUNCHER = (Path(arg) for arg in sys.argv[1:5])
INSTALLED_PATH = sys.argv[5]
KEYRING_LIBRARIES = {"libsecret-1.so.0", "libgio-2.0.so.0", "libgobject-2.0.so.0"}


def dynamic_section(path, tag):
    """The values of one kind of entry in the file's dynamic section, as readelf prints them."""
    out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True,
                         check=True).stdout
    return [line.rsplit("[", 1)[1].rstrip("]") for line in out.splitlines()
            if f"({tag})" in line]


class LinkedLibraries(unittest.TestCase):
    def test_the_program_does_not_link_the_keyring_libraries(self):
        self.assertEqual(KEYRING_LIBRARIES & set(dynamic_section(PROGRAM, "NEEDED")), set())

    def test_the_module_links_them(self):
        self.assertLessEqual(KEYRING_LIBRARIES, set(dynamic_section(MODULE, "NEEDED")))

    def test_the_program_finds_the_module_on_its_library_path(self):
        folders = [f for entry in dynamic_section(PROGRAM, "RUNPATH") for f in entry.split(":")]
        self.assertIn(str(MODULE.parent), folders)
        self.assertEqual(MODULE.name, "libkestrava-keyring.so")

    def test_the_package_program_has_only_the_package_path(self):
        self.assertEqual(dynamic_section(INSTALLED, "RUNPATH"), [INSTALLED_PATH])
        self.assertEqual(dynamic_section(INSTALLED, "RPATH"), [])

    def test_no_binary_looks_in_the_folder_it_is_started_from(self):
        # The loader reads an empty entry, or a relative one, as the current folder.
        for binary in (PROGRAM, MODULE, INSTALLED, LAUNCHER):
            for tag in ("RUNPATH", "RPATH"):
                with self.subTest(binary=str(binary), tag=tag):
                    for entry in dynamic_section(binary, tag):
                        for folder in entry.split(":"):
                            self.assertTrue(folder.startswith("/"), f"{entry!r}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
