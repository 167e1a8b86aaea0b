// program-close-probe CASE: the close guard on the platform it runs on, closed as the compositor
// closes a window on Wayland (Qt's Wayland platform calls QWindow::close() on xdg_toplevel.close).
// CASE: "no-dialog", "dialog" (a modal dialog of the program's own is open) or "close-question"
// (the open dialog is the window's question whether it may close). Ends with 0 when the close
// ended every event loop, 3 when the program would have run on.

#include "shell/ProgramClose.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>

namespace {

// A loop started once QCoreApplication::exit() has been called returns -1 at once.
bool EveryLoopEnded() {
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() == -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const bool dialog = std::strcmp(argv[1], "no-dialog") != 0;
    const bool closeQuestion = std::strcmp(argv[1], "close-question") == 0;
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setWindowTitle("Kestrava Tahsilat");
    EndProgramWhenClosed(&window, [closeQuestion] { return closeQuestion; });
    window.show();

    bool ended = false;
    QTimer::singleShot(0, &window, [&] {
        const auto closeAndLook = [&] {
            window.windowHandle()->close();
            ended = EveryLoopEnded();
        };
        if (dialog) {
            QDialog box(&window);
            box.setModal(true);
            QTimer::singleShot(0, &box, [&] {
                closeAndLook();
                box.reject();
            });
            box.exec();
        } else {
            closeAndLook();
        }
        if (!ended)
            QCoreApplication::exit(3);
    });
    const int code = application.exec();
    std::printf("%s\n", ended ? "every loop ended" : "the program runs on");
    std::fflush(stdout);
    return ended ? 0 : code;
}
