#pragma once
#include <QString>

// The user's portal login, kept in Bilgiler.ini beside the program:
//   [Login]
//   Username=<as typed>
//   Password=<SixBitEncode(ProtectSecret(UTF-8 of the password))>
// An older form of Password, the password's characters (U+0000..U+00FF) packed directly with
// SixBitEncode, is still read but never written.

struct TStoredCredentials {
    bool present = false;  // the file exists
    QString userName;
    QString password;
};

QString CredentialsFilePath();  // ExeDir() + "Bilgiler.ini"

TStoredCredentials ReadCredentials();
void WriteCredentials(const QString& userName, const QString& password);

// The same, on a file named by the caller (tests, tools).
TStoredCredentials ReadCredentialsFrom(const QString& filePath);
void WriteCredentialsTo(const QString& filePath, const QString& userName, const QString& password);

// Restores a password from its stored value (new or older form).
QString RestorePassword(const QString& storedValue);
