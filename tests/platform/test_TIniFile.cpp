/*
 * Exercises TIniFile on real files in a temporary folder that is new for each test. The object
 * works on a snapshot: it takes the file's content when it is constructed, WriteString changes
 * only memory, and UpdateFile puts the result on disk. The other tests pin what UpdateFile must
 * preserve: file modes, symbolic links and, when a write fails, the old content with no temporary
 * file beside it.
 */
#include "platform/RuntimeError.h"
#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives a marker text, so it cannot be mistaken for an empty one.
std::string ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "(unreadable)";
}

// GoogleTest's ASSERT macros leave the function with a plain return, so this helper must stay
// void.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type; 0 means that stat
// failed. stat follows links, so a link gives the mode of its target.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Any write past the limit fails with EFBIG, for root too.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Crossing the limit also raises SIGXFSZ, which ends the process by default; with the
        // signal ignored, the write returns an error instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered, so the destructor can raise it again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the handler, so the default action is never in force together
    // with the small limit.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

class TIniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Hidden and system entries are included, so that a leftover temporary file shows up even if
    // its name begins with a dot.
    QStringList Entries() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir_;
};

TEST_F(TIniFileTest, ReadsTheFileAsItWasWhenOpened) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Login]\nUsername=a@b\n");
    const TIniFile ini(path);
    WriteBytes(path, "[Login]\nUsername=changed@b\n");
    EXPECT_EQ(ini.ReadString("Login", "Username", "default"), "a@b");
    EXPECT_EQ(ini.ReadString("Login", "Password", "default"), "default");
}

TEST_F(TIniFileTest, AMissingFileReadsAsEmptyAndIsNotCreated) {
    const TIniFile ini(Path("Bilgiler.ini"));
    EXPECT_EQ(ini.ReadString("Login", "Username", "default"), "default");
    EXPECT_TRUE(Entries().isEmpty());
}

// The expected text also fixes the layout: existing sections stay in front, a new section is
// appended, and its keys follow in the order they were written.
TEST_F(TIniFileTest, WritesReachTheDiskOnlyWithUpdateFile) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Other]\nA=1\n");
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "a@b");
    ini.WriteString("Login", "Password", "xyz");
    EXPECT_EQ(ReadBytes(path), "[Other]\nA=1\n");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path), "[Other]\nA=1\n[Login]\nUsername=a@b\nPassword=xyz\n");
    EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"}) << "no temporary file is left";
}

TEST_F(TIniFileTest, ANewFileIsReadableAndWritableByItsOwnerOnly) {
    // Under this mask a file created with 0666 would end up as 0644, so a result of 0600 cannot
    // come from the mask alone. The mask belongs to the whole process and is put back before the
    // check.
    const mode_t oldMask = ::umask(022);
    const QString path = Path("Bilgiler.ini");
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "a@b");
    ini.UpdateFile();
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(path), mode_t(0600));
}

// Two of the modes are wider than 0600, so replacing the file with a new owner-only one would be
// noticed. The mode is printed in octal in the file name: 0640 gives mode640.ini.
TEST_F(TIniFileTest, AnExistingFileKeepsItsMode) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        const QString path = Path(QString("mode%1.ini").arg(mode, 0, 8));
        WriteBytes(path, "[Login]\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        TIniFile ini(path);
        ini.WriteString("Login", "Username", "a@b");
        ini.UpdateFile();
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(ReadBytes(path), "[Login]\nUsername=a@b\n");
    }
}

TEST_F(TIniFileTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    const QString target = Path("real/Bilgiler.ini");
    const struct {
        const char* name;
        bool targetExists;
        QStringList chain; // each link points to the next, the last to the target
    } cases[] = {
        {"link to a file", true, {"link.ini"}},
        {"link to a link to a file", true, {"outer.ini", "inner.ini"}},
        {"dangling link", false, {"dangling.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the target left by the previous case, so that the dangling link really dangles.
        QFile::remove(target);
        if (c.targetExists)
            WriteBytes(target, "[Other]\nA=1\n");
        // For {"outer.ini", "inner.ini"} this links outer.ini to inner.ini and inner.ini to
        // real/Bilgiler.ini. The ini file is then opened by the first name, so both links have to
        // be followed.
        for (int i = 0; i < c.chain.size(); ++i) {
            const QString next = i + 1 < c.chain.size() ? c.chain[i + 1] : "real/Bilgiler.ini";
            ASSERT_TRUE(QFile::link(next, Path(c.chain[i]))); // relative, as a user would make it
        }
        TIniFile ini(Path(c.chain.first()));
        ini.WriteString("Login", "Username", "a@b");
        ini.UpdateFile();

        EXPECT_EQ(ReadBytes(target),
                  std::string(c.targetExists ? "[Other]\nA=1\n" : "") + "[Login]\nUsername=a@b\n");
        // Renaming a new file over the link would turn it into a regular file; this check catches
        // that at each step of the chain.
        for (const QString& link : c.chain)
            EXPECT_TRUE(QFileInfo(Path(link)).isSymLink()) << link.toStdString();
        // Here the target was created through the link, so the owner-only mode of new files
        // applies.
        if (!c.targetExists) {
            EXPECT_EQ(ModeOf(target), mode_t(0600));
        }
    }
}

// The first two cases fail because of what already lies at the path. The third fails through the
// size limit: the 200-letter value cannot fit into 16 bytes, so the write breaks off partway.
TEST_F(TIniFileTest, ARefusedWriteRaisesUnableToWriteAndLeavesTheOldFile) {
    WriteBytes(Path("plain"), "a regular file, not a folder");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.ini"));
    const std::string old = "[Login]\nUsername=old@b\n";
    WriteBytes(Path("Bilgiler.ini"), QByteArray::fromStdString(old));
    const QStringList entriesBefore = Entries();

    const struct {
        const char* name;
        QString path;
        rlim_t sizeLimit; // 0: none
    } cases[] = {
        {"the folder is a regular file", Path("plain/Bilgiler.ini"), 0},
        {"the file name is a folder", Path("folder.ini"), 0},
        {"the disk refuses the content mid-write", Path("Bilgiler.ini"), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(c.path);
        ini.WriteString("Login", "Username", QString(200, QLatin1Char('n')));
        try {
            // The limit lives only inside the try block. Unwinding lifts it before the catch body
            // runs, so the checks below work under the normal limit.
            std::optional<TFileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            ini.UpdateFile();
            ADD_FAILURE() << "UpdateFile succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.Message(), "Unable to write to " + c.path);
        }
        EXPECT_EQ(ReadBytes(Path("Bilgiler.ini")), old);
        EXPECT_EQ(ReadBytes(Path("plain")), "a regular file, not a folder");
        EXPECT_TRUE(QFileInfo(Path("folder.ini")).isDir());
        EXPECT_EQ(Entries(), entriesBefore) << "no temporary file is left";
    }
}

} // namespace
