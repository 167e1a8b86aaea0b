#include "browser/PdfViewer.h"

#include "browser/CashierTexts.h"
#include "ui/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The document's page: only the file itself is ever shown in it.
class FilePage : public QWebEnginePage {
public:
    FilePage(QWebEngineProfile* profile, const QUrl& file, QObject* parent)
        : QWebEnginePage(profile, parent), file_(file) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || url.adjusted(QUrl::RemoveFragment) == file_;
    }

private:
    QUrl file_;
};

} // namespace

void PdfViewer::Open(const QString& path, QWidget* from) {
    auto* viewer = new PdfViewer(path, from);
    viewer->show();
    viewer->activateWindow();
}

PdfViewer::PdfViewer(const QString& path, QWidget* from)
    : profile_(new QWebEngineProfile(this)), view_(new QWebEngineView(this)) {
    setObjectName("PdfViewer");
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own (the engine draws nothing in a child window here), that goes with the
    // window it was opened from and with the program: closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (from)
        connect(from, &QObject::destroyed, this, &QObject::deleteLater);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
    setWindowTitle(
        browser::CashierTexts::TitleNaming(QFileInfo(path).fileName(), ApplicationTitle()));
    // The engine's viewer is a plugin of its own; nothing else of the kind is there to run.
    profile_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    profile_->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    view_->setPage(new FilePage(profile_, file, view_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    if (const QScreen* screen = from ? from->screen() : nullptr)
        resize(screen->availableSize() * 3 / 4);
    view_->load(file);
}

PdfViewer::~PdfViewer() {
    // The page before its profile: the engine frees a profile only once its pages have gone.
    delete view_;
}
