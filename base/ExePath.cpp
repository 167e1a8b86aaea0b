/*
 * Asks Qt for the folder, so the application object must exist first.
 */
#include "base/ExePath.h"

#include <QCoreApplication>
#include <QDir>

QString ExeDir() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
}
