#include "launcher/LauncherMessage.h"

#include "launcher/CashierTexts.h"
#include "launcher/ProgramName.h"
#include "shell/DisplayPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace launcher {

void ShowLauncherMessage(const LaunchError& error, int argc, char* argv[]) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.message.toLocal8Bit().constData());
    // Qt aborts on a display that does not answer: the message on stderr is then all there is.
    if (!ChooseDisplayPlatform())
        return;
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, CashierTexts::Title, error.message, QMessageBox::Ok);
    box.setObjectName("LaunchError");
    box.button(QMessageBox::Ok)->setText(CashierTexts::Ok);
    box.exec();
}

} // namespace launcher
