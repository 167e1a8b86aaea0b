// Kestrava Tahsilat: the payment portal as a single-purpose cashier's tool.

#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "platform/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

int main(int argc, char* argv[]) {
    // No AA_ShareOpenGLContexts here: the engine sets it itself while the application is built.
    QApplication application(argc, argv);
    // The program speaks Turkish, and so do Qt's own dialogs and the engine's pages.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTexts);
    // The main window is a top-level window of its own, so the taskbar button is already its.

    std::unique_ptr<TMain> Main;
    try {
        Main = std::make_unique<TMain>();
    } catch (const std::exception& error) {
        // The window could not be built (the browser runtime is missing): nothing to go on with.
        ShowApplicationError(QString::fromUtf8(error.what()));
        return 1;
    }
    Main->showMaximized();
    const int exitCode = application.exec();

    Main.reset();
    WipeLoadedCredentials();
    return exitCode;
}
