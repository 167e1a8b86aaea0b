#pragma once
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// A window of the program that shows one saved PDF file in the engine's own PDF viewer, and
// nothing else: the file's page goes nowhere (a link in the document is not followed) and opens
// no window. It has a profile of its own, off the record, so that the document shares nothing
// with the portal's session. It goes with the window it was opened from.
class PdfViewer : public QWidget {
    Q_OBJECT
public:
    static void Open(const QString& path, QWidget* from);
    ~PdfViewer() override;

private:
    PdfViewer(const QString& path, QWidget* from);

    QWebEngineProfile* profile_;
    QWebEngineView* view_;
};
