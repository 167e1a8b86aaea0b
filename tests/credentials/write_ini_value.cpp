// write-ini-value FILE SECTION KEY VALUE
//
// Sets one key of FILE in one update through TIniFile, as another program of the till (or another
// user's copy of this one) changes the file beside a login save.

#include "base/RuntimeError.h"
#include "inifile/TIniFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: write-ini-value FILE SECTION KEY VALUE\n", stderr);
        return 2;
    }
    try {
        TIniFile ini(args[1]);
        ini.WriteString(args[2], args[3], args[4]);
        ini.UpdateFile();
    } catch (const ERuntimeError& error) {
        std::fprintf(stderr, "write-ini-value: %s\n", error.what());
        return 1;
    }
    return 0;
}
