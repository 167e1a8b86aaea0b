#!/usr/bin/python3
"""test_readme_fleet_steps.py README PACKAGE_FILE_NAME: the README's fleet and install blocks as
the package test will run them, checked without root in every test run: each fleet block is run
by tests/packaging/fleet_upgrade.py and each install block by tests/packaging/clean_root_build.py,
in the README's order; each is shell that parses; none fetches the signing key from the
repository's server; the install block names the package the build makes (PACKAGE_FILE_NAME, the
build's package-file-name)."""

import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from clean_root_build import INSTALL_STEPS, changelog_version, readme_install_steps  # noqa: E402
from fleet_upgrade import STEPS, readme_steps  # noqa: E402

README = Path(sys.argv[1])
# The build's own name for the package it makes.
PACKAGE_FILE_NAME = Path(sys.argv[2])


class ReadmeFleetSteps(unittest.TestCase):
    def setUp(self):
        self.steps = readme_steps(README)
        self.install_steps = readme_install_steps(README)

    def test_every_block_of_the_fleet_path_is_run_by_the_fleet_test(self):
        self.assertEqual(sorted(self.steps), sorted(STEPS))

    def test_every_install_block_is_run_by_the_clean_root_test_in_its_order(self):
        self.assertEqual(list(self.install_steps), list(INSTALL_STEPS))

    def test_the_install_block_names_the_package_the_build_makes(self):
        # With the placeholder version replaced by the changelog's, as the clean-root test does.
        block = self.install_steps.get("install", "").replace("1.0.0-1",
                                                             changelog_version(README.parent))
        self.assertIn(f"./build/{PACKAGE_FILE_NAME.read_text().strip()}\n", block)

    def test_every_block_is_shell_that_parses(self):
        blocks = {**self.steps, **{f"install-step {k}": v for k, v in self.install_steps.items()}}
        for name, text in blocks.items():
            with self.subTest(step=name):
                parsed = subprocess.run(["/bin/sh", "-n", "-c", text], capture_output=True,
                                        text=True)
                self.assertEqual(parsed.returncode, 0, parsed.stderr)

    def test_no_block_fetches_the_key_from_a_server(self):
        for name, text in self.steps.items():
            with self.subTest(step=name):
                self.assertNotRegex(text, r"\b(curl|wget)\b")
                for line in text.splitlines():
                    # The sources line names the key file only as what apt checks with.
                    line = re.sub(r"\[signed-by=[^]]*\]", "", line)
                    if "archive-keyring" in line:
                        self.assertNotIn("://", line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
