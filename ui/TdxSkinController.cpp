#include "ui/TdxSkinController.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

// Light surfaces, one calm blue for the bar and for selections.
const char* const Office2016ColorfulStyleSheet = R"(
QMainWindow, QDialog, QMessageBox { background: #f3f3f3; }
QMenuBar { background: #2b579a; color: #ffffff; padding: 1px; }
QMenuBar::item { background: transparent; padding: 4px 10px; }
QMenuBar::item:selected, QMenuBar::item:pressed { background: #3c6aae; }
QMenu { background: #ffffff; color: #262626; border: 1px solid #c6c6c6; }
QMenu::item { padding: 5px 24px 5px 18px; }
QMenu::item:selected { background: #c5dcf5; color: #262626; }
QMenu::item:disabled { color: #a6a6a6; }
QPushButton { background: #fdfdfd; border: 1px solid #ababab; padding: 3px 16px; min-width: 64px; }
QPushButton:hover { background: #e1ecf8; border-color: #7ea6d8; }
QPushButton:pressed { background: #c5dcf5; }
QPushButton:default { border-color: #2b579a; }
QFocusFrame { border: 2px solid #1a73e8; border-radius: 4px; }
QLineEdit { background: #ffffff; border: 1px solid #ababab; padding: 2px; }
QLineEdit:focus { border-color: #2b579a; }
)";

} // namespace

void TdxSkinController::Apply() const {
    // NativeStyle starts as true, so a caller must clear it as well as set the name; the name
    // match is exact and case-sensitive, and any other name changes nothing.
    if (NativeStyle || SkinName != "Office2016Colorful")
        return;
    // The application takes ownership of the created style.
    qApp->setStyle(QStyleFactory::create("Fusion"));
    qApp->setStyleSheet(Office2016ColorfulStyleSheet);
}
