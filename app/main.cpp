// Kestrava Tahsilat: the payment portal as a single-purpose cashier's tool.

#include "BuildSettings.h"
#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "app/ResendGuard.h"
#include "browser/EngineAccessibility.h"
#include "browser/GraphicsBackend.h"
#include "browser/NoticeAccessibility.h"
#include "shell/DisplayPlatform.h"
#include "shell/ProcessHardening.h"
#include "shell/SingleInstance.h"
#include "ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The icon drawn for the program, built into it in every size the build made (a folder a size).
QIcon ProgramIcon() {
    QIcon icon;
    QList<int> sizes;
    for (const QString& size : QDir(":/icons").entryList())
        sizes.append(size.toInt());
    std::sort(sizes.begin(), sizes.end());
    for (const int size : sizes)
        icon.addFile(QString(":/icons/%1/kestrava-tahsilat.png").arg(size), QSize(size, size));
    return icon;
}

// On Wayland, Qt activates the window with the token in XDG_ACTIVATION_TOKEN, the later start's;
// without one it asks the compositor for a token itself, which a compositor may refuse a program
// in the background. X11 reads no token.
void BringForward(QWidget* window, const QByteArray& token) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace

int main(int argc, char* argv[]) {
    // Before the engine's processes start, so that they inherit it.
    ForbidCoreFiles();
    // No AA_ShareOpenGLContexts here: the engine sets it itself while the application is built.
    // The menu stays in the window, as designed, also where the desktop offers a global menu bar;
    // asking the session bus for one would also hold up the start page.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    if (!ChooseDisplayPlatform()) {
        std::fputs(NoDisplayMessage, stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(KESTRAVA_DESKTOP_ID);
    QCoreApplication::setApplicationVersion(KESTRAVA_VERSION);
    // The program speaks Turkish, and so do Qt's own dialogs and the engine's pages.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTexts);
    // The main window is a top-level window of its own, so the taskbar button is already its.
    // A screen reader hears the notices and finds the popups (after Qt's own widgets' factory).
    InstallNoticeAccessibility();

    // Before the window is built: a second start only brings the first one's window forward.
    std::unique_ptr<SingleInstance> instance;
    try {
        instance = std::make_unique<SingleInstance>();
        if (!instance->Claim())
            return 0;
    } catch (const std::exception& error) {
        ShowApplicationError(QString::fromUtf8(error.what()));
        return 1;
    }

    // Before the engine starts: no form goes to the portal twice.
#ifndef KESTRAVA_ENGINE_CONNECTS_ALONE
    StartTunnelRelay();
#endif

    // Before the first view: how the browser draws (in software where OpenGL cannot start).
    ChooseGraphicsBackend();
    // Before the first view too: a screen reader can read the portal's pages.
    EnableEngineAccessibility();

    std::unique_ptr<TMain> Main;
    try {
        Main = std::make_unique<TMain>();
    } catch (const std::exception& error) {
        // The window could not be built (the browser runtime is missing): nothing to go on with.
        ShowApplicationError(QString::fromUtf8(error.what()));
        return 1;
    }
    WatchForUnrepeatableRequests(QWebEngineProfile::defaultProfile());
    // Set once the start page is on its way: reading the icon's images need not hold it up.
    QApplication::setWindowIcon(ProgramIcon());
    Main->showMaximized();
    QObject::connect(
        instance.get(), &SingleInstance::ActivationRequested, Main.get(),
        [window = Main.get()](const QByteArray& token) { BringForward(window, token); });
    const int exitCode = application.exec();

    Main.reset();
    WipeLoadedCredentials();
    return exitCode;
}
