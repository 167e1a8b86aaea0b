#include "browser/EngineAccessibility.h"

#include <QByteArray>
#include <QtGlobal>

void EnableEngineAccessibility() {
#ifdef Q_OS_LINUX
    // Read once, when the engine starts; elsewhere its accessibility is on anyway.
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", QByteArrayLiteral("1"));
#endif
}
