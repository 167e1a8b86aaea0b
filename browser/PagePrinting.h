#pragma once

class QWebEngineView;

// What a browser does for window.print(): the print dialog for the page (a printer, or a PDF
// file), then the page printed as chosen.
void PrintPage(QWebEngineView* view);
