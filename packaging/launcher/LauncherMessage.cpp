/*
 * Shows a start failure on stderr first, so that the text is out before any window is tried, and
 * then in a modal box if a display is named.
 */
#include "launcher/LauncherMessage.h"

#include "launcher/ProgramName.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace launcher {

namespace {

const char Title[] = "Kestrava Tahsilat";

// A variable set to an empty string counts as unset.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

void ShowLauncherMessage(const LaunchError& error, int argc, char* argv[]) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.message.toLocal8Bit().constData());
    // An empty DISPLAY names no display: Qt would abort on it.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        return;
    // Made only here, after the display check, because a QApplication needs a display to connect
    // to.
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, Title, error.message, QMessageBox::Ok);
    box.setObjectName("LaunchError");
    box.button(QMessageBox::Ok)->setText("Tamam");
    box.exec();
}

} // namespace launcher
