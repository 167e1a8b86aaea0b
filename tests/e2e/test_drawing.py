"""On a desktop whose OpenGL draws on the processor (Mesa's llvmpipe, as under Xvfb), the page
is painted by Qt Quick's software renderer: a page that keeps changing does not set the software
rasterizer's threads to work, each change of which composed the whole window again."""

import unittest
from pathlib import Path

from program import wait_for
from test_faults import program_on_the_start_page

HEARTBEATS = 40  # the start page's own, 4 a second


def software_gl_loaded(pid):
    maps = Path(f"/proc/{pid}/maps").read_text()
    return "swrast_dri.so" in maps or "libgallium" in maps


def rasterizer_ticks(pid):
    """CPU time (clock ticks) of the process's llvmpipe threads so far."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            fields = (task / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if name.startswith("llvmpipe"):
            total += int(fields[11]) + int(fields[12])
    return total


class Drawing(unittest.TestCase):
    def test_a_changing_page_is_not_composed_through_software_opengl(self):
        with program_on_the_start_page() as (session, program, start):
            double = session.double
            pid = program.process.pid
            if not software_gl_loaded(pid):
                self.skipTest("this desktop's OpenGL does not draw on the processor")
            since = double.last_seq()
            before = rasterizer_ticks(pid)
            wait_for(lambda: len(double.events(since, kind="heartbeat",
                                               page_id=start["page_id"])) >= HEARTBEATS,
                     30, message=f"{HEARTBEATS} heartbeats")
            self.assertIsNone(program.process.poll())
            self.assertEqual(rasterizer_ticks(pid) - before, 0)


if __name__ == "__main__":
    unittest.main()
