#!/usr/bin/python3
"""test_start_without_display.py PROGRAM: started where there is no display (DISPLAY unset or
set but empty), the program says so in Turkish and ends with 1, rather than Qt aborting it."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROGRAM = Path(sys.argv[1]).resolve()


class StartWithoutDisplay(unittest.TestCase):
    def test_no_display_is_told_and_ends_cleanly(self):
        cases = [("DISPLAY unset", {}),
                 ("DISPLAY empty", {"DISPLAY": ""}),
                 ("both empty", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}),
                 ("the X11 platform asked for", {"DISPLAY": "", "QT_QPA_PLATFORM": "xcb"})]
        for name, display in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as home:
                env = {"HOME": home, "PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": home, **display}
                result = subprocess.run([str(PROGRAM)], env=env, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("ekran bulunamadı", result.stderr)
                self.assertNotIn("qt.qpa", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
