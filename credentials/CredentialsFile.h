#pragma once
#include <QString>

// The user's portal login, kept in Bilgiler.ini beside the program:
//   [Login]
//   Username=<as typed>
//   Password=<SixBitEncode(ProtectSecret(UTF-8 of the password))>
// An older form of Password, the password's characters (U+0000..U+00FF) packed directly with
// SixBitEncode, is still read but never written. A value of the sealed form (LooksSealed) that
// cannot be unsealed now reads as no password. The two forms cannot always be told apart: an
// older-form password that starts with U+0001 and is at least 41 characters long (Linux) has the
// sealed form and reads as no password; a password that long starting with that control
// character is not one a cashier types, and taking sealed bytes for a password would send them to
// the portal.

struct StoredCredentials {
    bool present = false; // the file exists
    QString userName;
    QString password;
};

QString CredentialsFilePath(); // ExeDir() + "Bilgiler.ini"

StoredCredentials ReadCredentials();
void WriteCredentials(const QString& userName, const QString& password);

// The same, on a file named by the caller (tests, tools).
StoredCredentials ReadCredentialsFrom(const QString& filePath);
void WriteCredentialsTo(const QString& filePath, const QString& userName, const QString& password);

// Restores a password from its stored value (new or older form); empty for a sealed value that
// cannot be unsealed now.
QString RestorePassword(const QString& storedValue);
