#!/usr/bin/python3
"""test_start_without_display.py PROGRAM: started where there is no display (DISPLAY unset or
set but empty, an X display or a Wayland socket that does not answer), the program says so in
Turkish and ends with 1, rather than Qt aborting it."""

import socket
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
                 ("the X11 platform asked for", {"DISPLAY": "", "QT_QPA_PLATFORM": "xcb"}),
                 ("no X server on the display", {"DISPLAY": ":4242"}),
                 ("no Wayland socket", {"WAYLAND_DISPLAY": "wayland-nowhere"}),
                 ("a Wayland socket that refuses", {"WAYLAND_DISPLAY": "wayland-refuses"}),
                 ("a Wayland socket by its path, refusing",
                  {"WAYLAND_DISPLAY": "{home}/wayland-refuses"}),
                 ("the Wayland platform asked for, no socket",
                  {"WAYLAND_DISPLAY": "wayland-nowhere", "QT_QPA_PLATFORM": "wayland"}),
                 ("Wayland asked for, only X named",
                  {"DISPLAY": ":4242", "QT_QPA_PLATFORM": "wayland"}),
                 ("X11 asked for in a Wayland session",
                  {"WAYLAND_DISPLAY": "wayland-refuses", "QT_QPA_PLATFORM": "xcb"}),
                 ("both asked for, neither answers",
                  {"DISPLAY": ":4242", "WAYLAND_DISPLAY": "wayland-refuses",
                   "QT_QPA_PLATFORM": "wayland;xcb"})]
        for name, display in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as home, \
                    socket.socket(socket.AF_UNIX) as refusing:
                # Bound but never listening: a compositor's socket whose compositor has gone.
                refusing.bind(str(Path(home) / "wayland-refuses"))
                display = {k: v.format(home=home) for k, v in display.items()}
                env = {"HOME": home, "PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": home, **display}
                result = subprocess.run([str(PROGRAM)], env=env, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("ekran bulunamadı", result.stderr)
                self.assertNotIn("qt.qpa", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
