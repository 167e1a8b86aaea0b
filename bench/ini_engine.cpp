// bench-ini-engine [FOLDER]
//
// What a hostile Bilgiler.ini costs the window: for files of blank lines and of short "k=v" lines
// up to the size cap (and one past it), the time the read (TIniFile's constructor and the two
// ReadString calls of ReadCredentials) and the save (the constructor, two WriteString calls and
// UpdateFile, as WriteCredentials does after sealing) take, and the peak memory of a process that
// does only that. Each case runs in a child process of its own, so that its peak is its own.
// Files are made in FOLDER (default: a new temporary folder), which is removed at the end.

#include "base/RuntimeError.h"
#include "inifile/TIniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The login's keys come last, so that every line of the file is walked to find them.
const struct Kind {
    const char* name;
    QByteArray head;
    QByteArray line;
    QByteArray tail;
} Kinds[] = {
    {"blank lines (LF)", "[Login]\n", "\n", "Username=a@b\nPassword=c2lmcmU\n"},
    {"blank lines (CRLF)", "[Login]\r\n", "\r\n", "Username=a@b\r\nPassword=c2lmcmU\r\n"},
    {"short k=v", "[Login]\n", "k=v\n", "Username=a@b\nPassword=c2lmcmU\n"},
    {"short [s] sections", "", "[s]\n", "[Login]\nUsername=a@b\nPassword=c2lmcmU\n"},
};

struct Case {
    const Kind& kind;
    qint64 size;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void MakeFile(const QString& path, const Case& c) {
    QByteArray content = c.kind.head;
    content.reserve(c.size);
    while (content.size() + c.kind.line.size() + c.kind.tail.size() <= c.size)
        content += c.kind.line;
    content += c.kind.tail;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        _exit(2);
    }
}

// In the child: one read and one save, timed; prints a row.
void RunCase(const QString& path, const Case& c) {
    double readMs = 0, saveMs = 0;
    QString outcome = "ok";
    try {
        auto start = std::chrono::steady_clock::now();
        {
            const TIniFile ini(path);
            (void)ini.ReadString("Login", "Username", QString());
            (void)ini.ReadString("Login", "Password", QString());
        }
        readMs = MillisecondsSince(start);
        start = std::chrono::steady_clock::now();
        TIniFile ini(path);
        ini.WriteString("Login", "Username", "kasa@firma.example");
        ini.WriteString("Login", "Password", QString(60, QLatin1Char('A')));
        ini.UpdateFile();
        saveMs = MillisecondsSince(start);
    } catch (const ERuntimeError&) {
        saveMs = 0;
        outcome = "refused";
    }
    std::printf("| %s | %.1f MiB | %.1f ms | %.1f ms | %.1f MiB | %s |\n", c.kind.name,
                double(c.size) / (1024 * 1024), readMs, saveMs, PeakMiB(), qPrintable(outcome));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    // A child: bench-ini-engine --case FILE KIND SIZE, in a process of its own so that its peak
    // memory is its own.
    if (argc == 5 && QByteArray(argv[1]) == "--case") {
        RunCase(QString::fromLocal8Bit(argv[2]), {Kinds[std::atoi(argv[3])], std::atoll(argv[4])});
        return 0;
    }
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/bench-ini-XXXXXX"
                                     : QDir::tempPath() + "/bench-ini-XXXXXX");
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 2;
    }
    constexpr qint64 MiB = 1024 * 1024;
    // Just under the cap, so that the save's new values still fit; and one file past it.
    const qint64 sizes[] = {1 * MiB, IniMaxFileSize - 4096, 16 * MiB, 20 * 1000 * 1000};

    std::printf("| File | Size | Read | Save | Peak RSS | Outcome |\n|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (size_t kind = 0; kind < std::size(Kinds); ++kind) {
        for (const qint64 size : sizes) {
            const QString path = temporary.filePath("Bilgiler.ini");
            // Made by a child of its own too, so that this process stays small: a peak is passed
            // on to every child.
            const pid_t maker = fork();
            if (maker == 0) {
                MakeFile(path, {Kinds[kind], size});
                _exit(0);
            }
            waitpid(maker, nullptr, 0);
            const pid_t child = fork();
            if (child == 0) {
                const QByteArray file = QFile::encodeName(path);
                const QByteArray kindText = QByteArray::number(qulonglong(kind));
                const QByteArray sizeText = QByteArray::number(size);
                execl("/proc/self/exe", argv[0], "--case", file.constData(), kindText.constData(),
                      sizeText.constData(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                std::printf("| %s | %.1f MiB | (child failed: status %d) |\n", Kinds[kind].name,
                            double(size) / MiB, status);
            QFile::remove(path);
        }
    }
    return 0;
}
