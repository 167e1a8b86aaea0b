/*
 * Works out where the web engine will look for its helper process and its resource pack, then
 * checks that both files are there. BrowserRuntimeProblem takes the helper first and returns at
 * the first failure, so a caller learns of one problem at a time.
 */
#include "browser/BrowserRuntime.h"

#include "browser/CashierTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

namespace {

// The engine's own search order: its environment override, then beside the program, then
// Qt's install.
QString HelperProcessPath() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    // Taken without a look at the disk, so a wrong override is reported by its own path, not
    // hidden by a fallback to the next place.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/QtWebEngineProcess";
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
}

QString ResourcesPath() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources";
}

} // namespace

QString BrowserRuntimeProblem() {
    const QFileInfo helper(HelperProcessPath());
    if (!helper.isFile() || !helper.isExecutable())
        return browser::CashierTexts::HelperProcessMissing(helper.filePath());
    const QFileInfo resources(ResourcesPath() + "/qtwebengine_resources.pak");
    if (!resources.isFile())
        return browser::CashierTexts::ResourceFileMissing(resources.filePath());
    return {};
}
