// write-credentials FILE USERNAME PASSWORD
//
// Writes a credentials file with a sealed password for the current user, as the program's
// "Kullanıcı Bilgileri" command does. With PASSWORD "-" the password is the first line of the
// standard input, so that it need not stand on a command line.

#include "base/RuntimeError.h"
#include "base/SecureMemory.h"
#include "credentials/CredentialsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

QString ReadPasswordLine() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw ERuntimeError(QStringLiteral("cannot read the standard input"));
    QByteArray line = input.readLine();
    const WipeOnExit wipeLine(line);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: write-credentials FILE USERNAME PASSWORD  (PASSWORD - reads stdin)\n",
                   stderr);
        return 2;
    }
    try {
        QString password = args[3] == QLatin1String("-") ? ReadPasswordLine() : args[3];
        const WipeOnExit wipePassword(password);
        WriteCredentialsTo(args[1], args[2], password);
    } catch (const ERuntimeError& error) {
        std::fprintf(stderr, "write-credentials: %s\n", error.what());
        return 1;
    }
    return 0;
}
