#include "credentials/CredentialsFile.h"

#include "base/ExePath.h"
#include "base/RuntimeError.h"
#include "base/SecureMemory.h"
#include "credentials/CashierTexts.h"
#include "credentials/SixBit.h"
#include "inifile/IniText.h"
#include "inifile/TIniFile.h"
#include "sealing/DataProtection.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Login");
const QString UserNameKey = QStringLiteral("Username");
const QString PasswordKey = QStringLiteral("Password");

} // namespace

QString CredentialsFilePath() {
    return ExeDir() + QStringLiteral("Bilgiler.ini");
}

StoredCredentials ReadCredentials() {
    return ReadCredentialsFrom(CredentialsFilePath());
}

void WriteCredentials(const QString& userName, const QString& password) {
    WriteCredentialsTo(CredentialsFilePath(), userName, password);
}

StoredCredentials ReadCredentialsFrom(const QString& filePath) {
    // isFile() follows a link: a link to a file counts as the file, a dangling one as missing.
    if (!QFileInfo(filePath).isFile())
        return {};
    const TIniFile ini(filePath);
    StoredCredentials credentials;
    credentials.present = true;
    credentials.userName = ini.ReadString(Section, UserNameKey, QString());
    credentials.password = RestorePassword(ini.ReadString(Section, PasswordKey, QString()));
    return credentials;
}

void WriteCredentialsTo(const QString& filePath, const QString& userName, const QString& password) {
    QByteArray plain = password.toUtf8();
    const WipeOnExit wipePlain(plain);
    const QString stored = SixBitEncode(ProtectSecret(plain));

    // A longer value would be read back cut, and the login lost without a word.
    if (userName.size() > IniMaxValueLength)
        throw ERuntimeError(credentials::CashierTexts::UserNameTooLong);
    if (stored.size() > IniMaxValueLength)
        throw ERuntimeError(credentials::CashierTexts::PasswordTooLong);

    // Both keys in one update, so that a failed write never leaves the new user name beside the
    // old password. The INI object holds the file's lock from its read to its update: a save by
    // another user meanwhile waits, and then reads this one.
    TIniFile ini(filePath);
    ini.WriteString(Section, UserNameKey, userName);
    ini.WriteString(Section, PasswordKey, stored);
    ini.UpdateFile();
}

QString RestorePassword(const QString& storedValue) {
    QByteArray units = SixBitDecode(storedValue);
    const WipeOnExit wipeUnits(units);
    if (units.isEmpty())
        return QString();
    if (std::optional<QByteArray> plain = UnprotectSecret(units)) {
        const WipeOnExit wipePlain(*plain);
        return QString::fromUtf8(*plain);
    }
    // Sealed, but not to be unsealed now (a locked keyring, an unusable key file, another key):
    // no password rather than the sealed bytes sent to the portal as one.
    if (LooksSealed(units))
        return QString();
    // The older form, one character per unit.
    return QString::fromLatin1(units);
}
