#!/usr/bin/python3
"""test_readme_fleet_steps.py README: the README's fleet blocks as the package test will run them,
checked without root in every test run: each is run by tests/packaging/fleet_upgrade.py, each is
shell that parses, and none fetches the signing key from the repository's server."""

import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fleet_upgrade import STEPS, readme_steps  # noqa: E402

README = Path(sys.argv[1])


class ReadmeFleetSteps(unittest.TestCase):
    def setUp(self):
        self.steps = readme_steps(README)

    def test_every_block_of_the_fleet_path_is_run_by_the_fleet_test(self):
        self.assertEqual(sorted(self.steps), sorted(STEPS))

    def test_every_block_is_shell_that_parses(self):
        for name, text in self.steps.items():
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
