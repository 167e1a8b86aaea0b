// A damaged keyring module, found first on the library path: the real loader, in a process of its
// own for each module (the probe, which loads the module once per run). A module cut short, as a
// full disk during an upgrade leaves it, or one whose headers point past its end, is an unusable
// keyring: the process lives, sealing fails with the reason, nothing is unsealed, and no key file
// takes the keyring's place.
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr char ModuleFile[] = "libkestrava-keyring.so";
constexpr qsizetype PageSize = 4096;

QByteArray BuiltModule() {
    QFile file(QStringLiteral(KEYRING_MODULE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << KEYRING_MODULE;
    return file.readAll();
}

// The module's program headers, read here by hand.
Elf64_Ehdr HeaderOf(const QByteArray& module) {
    Elf64_Ehdr header{};
    std::memcpy(&header, module.constData(), sizeof header);
    return header;
}

std::vector<Elf64_Phdr> SegmentsOf(const QByteArray& module) {
    const Elf64_Ehdr header = HeaderOf(module);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), module.constData() + header.e_phoff,
                segments.size() * sizeof(Elf64_Phdr));
    return segments;
}

// Where the last byte that the dynamic loader maps from the file ends; the rest is debugging
// data that no load reads.
qsizetype LoadedEnd(const QByteArray& module) {
    qsizetype end = 0;
    for (const Elf64_Phdr& segment : SegmentsOf(module))
        if (segment.p_type == PT_LOAD)
            end = std::max(end, qsizetype(segment.p_offset + segment.p_filesz));
    return end;
}

// The module with its executable segment's file offset moved past the file's end. The offset
// keeps its place within a page, as the loader requires, so only the file's size tells.
QByteArray CodeSegmentPastTheEnd(QByteArray module) {
    const Elf64_Ehdr header = HeaderOf(module);
    const uint64_t pastTheEnd = (uint64_t(module.size()) + PageSize - 1) / PageSize * PageSize;
    std::vector<Elf64_Phdr> segments = SegmentsOf(module);
    for (Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
            segment.p_offset = pastTheEnd + segment.p_vaddr % PageSize;
    std::memcpy(module.data() + header.e_phoff, segments.data(),
                segments.size() * sizeof(Elf64_Phdr));
    return module;
}

QByteArray ProgramHeadersPastTheEnd(QByteArray module) {
    Elf64_Ehdr header = HeaderOf(module);
    header.e_phoff = module.size();
    std::memcpy(module.data(), &header, sizeof header);
    return module;
}

struct ProbeRun {
    bool exited = false; // false: killed by a signal, or did not end in time
    int exitCode = -1;
    QByteArray err;
};

// A module made from the built one, and how the reason for refusing it begins (a damaged one's).
struct ModuleCase {
    const char* name;
    std::function<QByteArray(const QByteArray&)> make;
    const char* damage = "";
};

void PrintTo(const ModuleCase& module, std::ostream* out) {
    *out << module.name;
}

std::string CaseName(const testing::TestParamInfo<ModuleCase>& row) {
    return row.param.name;
}

class KeyringLoader : public TemporaryFolder {
protected:
    void SetUp() override {
        TemporaryFolder::SetUp();
        ASSERT_TRUE(QDir().mkpath(Path("modules")));
    }

    void PutModule(const QByteArray& bytes) {
        WriteBytes(Path(QStringLiteral("modules/") + ModuleFile), bytes);
    }

    // The probe with the module folder first on its library path and a bus address that leads
    // nowhere: a module that loads says there is no Secret Service, and the key file is used.
    ProbeRun Probe(const QString& mode, const QByteArray& input) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", Path("modules"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrava-test-bus");
        environment.insert("XDG_DATA_HOME", Path("data"));
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DATA_PROTECTION_PROBE), {mode});
        ProbeRun run;
        if (!process.waitForStarted(10000))
            return run;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exited = process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.err = process.readAllStandardError();
        return run;
    }

    bool KeyFileMade() const { return QFile::exists(Path("data/kestrava-tahsilat")); }
};

class DamagedKeyringModule : public KeyringLoader,
                             public testing::WithParamInterface<ModuleCase> {};

TEST_P(DamagedKeyringModule, IsAnUnusableKeyringAndTheProcessLives) {
    const QByteArray module = BuiltModule();
    ASSERT_GT(LoadedEnd(module), 20000) << "the cut sizes below assume a larger module";
    PutModule(GetParam().make(module));

    const ProbeRun seal = Probe("seal", "şifre");
    ASSERT_TRUE(seal.exited) << "the probe died: " << seal.err.constData();
    EXPECT_EQ(seal.exitCode, 3) << seal.err.constData();
    const QString error = QString::fromUtf8(seal.err);
    EXPECT_TRUE(error.startsWith("Anahtarlık modülü yüklenemedi: şifre saklanamadı."))
        << seal.err.constData();
    EXPECT_TRUE(error.contains(Path("modules/") + ModuleFile + " bozuk: " + GetParam().damage))
        << seal.err.constData();
    EXPECT_FALSE(KeyFileMade());

    // A blob of the sealed form is refused, as for any keyring that cannot be used today.
    const QByteArray blob = QByteArray(1, '\x01') + QByteArray(60, 'x');
    const ProbeRun unseal = Probe("unseal", blob.toBase64());
    ASSERT_TRUE(unseal.exited) << "the probe died: " << unseal.err.constData();
    EXPECT_EQ(unseal.exitCode, 1);
    EXPECT_FALSE(KeyFileMade());
}

QByteArray CutTo(const QByteArray& module, qsizetype size) {
    return module.left(size);
}

// The reasons, as far as they do not depend on the built module's sizes.
constexpr char NoHeader[] = "ELF başlığı yok (dosya 0 bayt).";
constexpr char HeadersPast64[] = "program başlıkları dosyanın sonunu aşıyor (dosya 64 bayt).";
constexpr char HeadersPast[] = "program başlıkları dosyanın sonunu aşıyor (dosya ";
constexpr char SegmentPast[] = "bir bölümü dosyanın sonunu aşıyor (dosya ";

INSTANTIATE_TEST_SUITE_P(
    CutShortOrPointingPastItsEnd, DamagedKeyringModule,
    testing::Values(
        ModuleCase{"Empty", [](const QByteArray&) { return QByteArray(); }, NoHeader},
        ModuleCase{"Cut64", [](const QByteArray& m) { return CutTo(m, 64); }, HeadersPast64},
        ModuleCase{"Cut1000", [](const QByteArray& m) { return CutTo(m, 1000); }, SegmentPast},
        ModuleCase{"Cut4096", [](const QByteArray& m) { return CutTo(m, 4096); }, SegmentPast},
        ModuleCase{"Cut20000", [](const QByteArray& m) { return CutTo(m, 20000); }, SegmentPast},
        ModuleCase{"LoadedPartLessOnePage",
                   [](const QByteArray& m) { return CutTo(m, LoadedEnd(m) - PageSize); },
                   SegmentPast},
        ModuleCase{"LoadedPartLessOneByte",
                   [](const QByteArray& m) { return CutTo(m, LoadedEnd(m) - 1); }, SegmentPast},
        ModuleCase{"CodeSegmentPastTheEnd", CodeSegmentPastTheEnd, SegmentPast},
        ModuleCase{"ProgramHeadersPastTheEnd", ProgramHeadersPastTheEnd, HeadersPast}),
    CaseName);

// The same folder with a module that is whole, or lacks only what no load reads: it is the one
// loaded, and it works.
class UsableKeyringModule : public KeyringLoader, public testing::WithParamInterface<ModuleCase> {};

TEST_P(UsableKeyringModule, IsLoadedFromTheLibraryPathAndSeals) {
    PutModule(GetParam().make(BuiltModule()));
    const ProbeRun seal = Probe("seal", "şifre");
    ASSERT_TRUE(seal.exited) << seal.err.constData();
    EXPECT_EQ(seal.exitCode, 0) << seal.err.constData();
    EXPECT_TRUE(KeyFileMade());
}

INSTANTIATE_TEST_SUITE_P(WholeOrWithoutItsDebuggingData, UsableKeyringModule,
                         testing::Values(ModuleCase{"Whole", [](const QByteArray& m) { return m; }},
                                         ModuleCase{"CutAfterItsLoadedPart",
                                                    [](const QByteArray& m) {
                                                        return CutTo(m, LoadedEnd(m));
                                                    }}),
                         CaseName);

} // namespace
