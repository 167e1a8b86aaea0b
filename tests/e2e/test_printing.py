"""A page printed to a PDF file through the print dialog keeps its text (a reader finds every
row, once), and every word lies inside margins that a printer does not clip, on every sheet."""

import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from portal_session import PortalSession
from program import PORTAL_HOST, first_page, popup_title, wait_for

PRINT_DIALOG = "Yazdır"
# What a printer may leave unprinted at the paper's edge, in points.
SAFE_MARGIN_PT = 10 / 25.4 * 72
# The double's /Printout: its first and last rows, and the numbered rows between them.
FIRST_ROW = "Dekont ilk satır"
LAST_ROW = "Dekont son satır"
NUMBERED_ROWS = range(2, 90)


def pages_and_words(pdf):
    """Each page's size and words, as pdftotext reads them: [((width, height), [(text, xMin,
    yMin, xMax, yMax), ...]), ...]."""
    xhtml = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True,
                           check=True, timeout=30).stdout
    namespace = {"x": "http://www.w3.org/1999/xhtml"}
    pages = []
    for page in ElementTree.fromstring(xhtml).iterfind(".//x:page", namespace):
        words = [(word.text or "",) + tuple(float(word.get(k))
                                            for k in ("xMin", "yMin", "xMax", "yMax"))
                 for word in page.iterfind("x:word", namespace)]
        pages.append(((float(page.get("width")), float(page.get("height"))), words))
    return pages


def whole_pdf(path):
    """The file, once the engine has written it whole."""
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        return None
    return data if data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF") else None


class PrintingToAFile(PortalSession):
    def print_to_file(self, window_title, target):
        """window.print() in the page of target, and the dialog's own choice taken: with no
        printer on this desktop, a PDF file in the home folder."""
        output = Path(self.session.env["HOME"]) / "print.pdf"
        output.unlink(missing_ok=True)
        self.double.script("window.print()", target=target)
        dialog = self.session.find_window(PRINT_DIALOG, 15)
        self.session.xdotool("windowactivate", "--sync", dialog)
        self.session.xdotool("key", "Return")
        wait_for(lambda: whole_pdf(output), 30, message=f"the printout of {window_title}")
        return output

    def test_a_pdf_printout_keeps_the_text_inside_safe_margins(self):
        def main_window(test):
            since = test.go(f"https://{PORTAL_HOST}/Printout")
            first_page(test.double, since, "/Printout")
            return "the main window", "main"

        def popup(test):
            since = test.double.last_seq()
            test.double.script(f"window.open('https://{PORTAL_HOST}/Printout')")
            first_page(test.double, since, "/Printout", top=True)
            test.session.find_window(popup_title(PORTAL_HOST), 15)
            return "the popup", "popup"

        for name, opening in (("main window", main_window), ("popup", popup)):
            with self.subTest(name):
                window, target = opening(self)
                pages = pages_and_words(self.print_to_file(window, target))

                lines = {}
                for number, (_, words) in enumerate(pages):
                    for word in words:
                        lines.setdefault((number, round(word[2])), []).append(word[0])
                texts = [" ".join(words) for words in lines.values()]
                self.assertGreaterEqual(len(pages), 2, "the rows fill more than one sheet")
                self.assertEqual(sum(t == FIRST_ROW for t in texts), 1, texts[:5])
                self.assertEqual(sum(t == LAST_ROW for t in texts), 1, texts[-5:])
                for row in NUMBERED_ROWS:
                    self.assertEqual(
                        sum(t == f"Satır {row} ödeme kaydı" for t in texts), 1, f"row {row}")

                for number, ((width, height), words) in enumerate(pages, 1):
                    for text, x_min, y_min, x_max, y_max in words:
                        inside = (x_min >= SAFE_MARGIN_PT and y_min >= SAFE_MARGIN_PT
                                  and x_max <= width - SAFE_MARGIN_PT
                                  and y_max <= height - SAFE_MARGIN_PT)
                        self.assertTrue(inside, f"page {number}: {text!r} at {x_min:.1f}, "
                                                f"{y_min:.1f} – {x_max:.1f}, {y_max:.1f} on "
                                                f"{width:.0f} × {height:.0f} pt")


if __name__ == "__main__":
    unittest.main()
