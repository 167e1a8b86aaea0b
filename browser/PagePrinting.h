#pragma once

class QWebEngineView;

// The narrowest margin of a printout, on every side: what printers commonly leave unprinted
// at the paper's edge, with room to spare.
inline constexpr double SafeMarginMm = 12.0;

// What a browser does for window.print(): the print dialog for the page (a printer, or a PDF
// file), then the page printed as chosen. A PDF file keeps the page's text.
void PrintPage(QWebEngineView* view);
