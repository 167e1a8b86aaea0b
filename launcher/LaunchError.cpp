/*
 * Turns a path and an errno value into a LaunchError holding a finished message. The functions
 * only build and return the error; the caller throws it. The wording comes from CashierTexts.
 */
#include "launcher/LaunchError.h"

#include "base/SystemReason_linux.h"
#include "launcher/CashierTexts.h"

#include <cerrno>

namespace launcher {

namespace {

QString Reason(int error) {
    return QString::fromStdString(SystemReason(error));
}

// Paths are raw bytes in the system's encoding until here.
QString Path(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

} // namespace

LaunchError Failed(const std::string& path, int error) {
    return {CashierTexts::Failed(Path(path), Reason(error))};
}

// A full disk (ENOSPC) and a used-up quota (EDQUOT) both ask the user to free space, so the errno
// reason is dropped; EROFS, for one, goes to Failed and keeps it.
LaunchError FailedToWrite(const std::string& folder, int error) {
    return error == ENOSPC || error == EDQUOT ? NoSpace(folder) : Failed(folder, error);
}

LaunchError NoSpace(const std::string& folder) {
    return {CashierTexts::NoSpace(Path(folder))};
}

LaunchError Unsafe(const std::string& path, const QString& why) {
    return {CashierTexts::Unsafe(Path(path), why)};
}

LaunchError UnsafeHome(const std::string& path) {
    return {CashierTexts::UnsafeHome(Path(path))};
}

LaunchError ForeignHome(const std::string& path) {
    return {CashierTexts::ForeignHome(Path(path))};
}

LaunchError NoHome() {
    return {CashierTexts::NoHome};
}

LaunchError NoExec(const std::string& folder) {
    return {CashierTexts::NoExec(Path(folder))};
}

LaunchError MissingInstallation(const std::string& path, int error) {
    return {CashierTexts::MissingInstallation(Path(path), Reason(error))};
}

} // namespace launcher
