// write-login-keys FILE USERNAME STORED_PASSWORD
//
// Sets Login/Username and Login/Password, the password already in its stored form, in one update
// of FILE through TIniFile, as WriteCredentialsTo does after sealing. Without the keyring's round
// trips before the write, a kill at a random moment lands in the write itself far more often.

#include "base/RuntimeError.h"
#include "inifile/TIniFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: write-login-keys FILE USERNAME STORED_PASSWORD\n", stderr);
        return 2;
    }
    try {
        TIniFile ini(args[1]);
        ini.WriteString(QStringLiteral("Login"), QStringLiteral("Username"), args[2]);
        ini.WriteString(QStringLiteral("Login"), QStringLiteral("Password"), args[3]);
        ini.UpdateFile();
    } catch (const ERuntimeError& error) {
        std::fprintf(stderr, "write-login-keys: %s\n", error.what());
        return 1;
    }
    return 0;
}
