/*
 * Exercises TIniFile on real files in a temporary folder: what it takes in on opening, what
 * UpdateFile puts on the disk, and what is refused. A typical test prepares the folder, opens a
 * TIniFile, sets values with WriteString and calls UpdateFile, which either writes or throws
 * EIniFileException. Refusals are judged by the message and by comparing the folder's state before
 * and after. Rare conditions are produced through the system itself, with a file size limit, mode
 * bits, changed owners, FIFOs or a held lock. Cases that need root or a particular file system are
 * reported as not tried, or skipped, where those are lacking.
 */
#include "inifile/EIniFileException.h"
#include "inifile/TIniFile.h"
#include "tests/support/ReadOnlyPath.h"
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Any write past the limit fails with EFBIG, for root too.
class FileSizeLimit {
public:
    // The limit holds for the whole process, including output the test itself writes to a file, so
    // an object of this class should live only around the write under test.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process. It is ignored before the limit is
        // lowered, so that the write returns an error instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays as copied from old_, which lets the
        // destructor raise the soft one again without root.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Restored after the limit, so that no write can meet the low limit while the signal would
        // end the process.
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

class TIniFileTest : public TemporaryFolder {};

TEST_F(TIniFileTest, ReadsTheFileAsItWasWhenOpened) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Login]\nUsername=a@b\n");
    const TIniFile ini(path);
    // Goes past the open object. An implementation that went back to the disk for each ReadString
    // would return changed@b below.
    WriteBytes(path, "[Login]\nUsername=changed@b\n");
    EXPECT_EQ(ini.ReadString("Login", "Username", "default"), "a@b");
    EXPECT_EQ(ini.ReadString("Login", "Password", "default"), "default");
}

TEST_F(TIniFileTest, AMissingFileReadsAsEmptyAndIsNotCreated) {
    const TIniFile ini(Path("Bilgiler.ini"));
    EXPECT_EQ(ini.ReadString("Login", "Username", "default"), "default");
    // Opening and reading must leave no trace; a new file comes only from UpdateFile.
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(TIniFileTest, WritesReachTheDiskOnlyWithUpdateFile) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Other]\nA=1\n");
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "a@b");
    // The second value is set on the text that already holds the first, so Password lands after
    // Username in the section that the first call added.
    ini.WriteString("Login", "Password", "xyz");
    EXPECT_EQ(ReadBytes(path).toStdString(), "[Other]\nA=1\n");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path).toStdString(), "[Other]\nA=1\n[Login]\nUsername=a@b\nPassword=xyz\n");
    EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"}) << "no temporary file is left";
}

TEST_F(TIniFileTest, ANewFileIsReadableAndWritableByItsOwnerOnly) {
    // With this mask an ordinary creation with mode 0666 would give 0644. A result of 0600
    // therefore comes from the writer, not from a strict mask in the caller's shell.
    const mode_t oldMask = ::umask(022);
    const QString path = Path("Bilgiler.ini");
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "a@b");
    ini.UpdateFile();
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(path), mode_t(0600));
}

TEST_F(TIniFileTest, AnExistingFileKeepsItsMode) {
    // 0640 and 0664 are wider than the 0600 of a new file, so a replacement that did not carry the
    // old mode over would be noticed.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        // The mode is formatted in base 8, which gives each round a file of its own, such as
        // mode640.ini.
        const QString path = Path(QString("mode%1.ini").arg(mode, 0, 8));
        WriteBytes(path, "[Login]\n");
        // chmod is not filtered by the umask, so the file has exactly this mode before the update.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        TIniFile ini(path);
        ini.WriteString("Login", "Username", "a@b");
        ini.UpdateFile();
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(ReadBytes(path).toStdString(), "[Login]\nUsername=a@b\n");
    }
}

TEST_F(TIniFileTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    const QString target = Path("real/Bilgiler.ini");
    const struct {
        const char* name;
        QStringList chain; // each link points to the next, the last to the target
    } cases[] = {
        {"link to a file", {"link.ini"}},
        {"link to a link to a file", {"outer.ini", "inner.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier case left a [Login] section in the target; the next one has to start without
        // it.
        QFile::remove(target);
        WriteBytes(target, "[Other]\nA=1\n");
        for (int i = 0; i < c.chain.size(); ++i) {
            // For outer.ini and inner.ini, the first round links outer.ini to inner.ini and the
            // second links inner.ini to real/Bilgiler.ini. Relative targets are resolved from the
            // folder that holds the link.
            const QString next = i + 1 < c.chain.size() ? c.chain[i + 1] : "real/Bilgiler.ini";
            ASSERT_TRUE(QFile::link(next, Path(c.chain[i]))); // relative, as a user would make it
        }
        TIniFile ini(Path(c.chain.first()));
        ini.WriteString("Login", "Username", "a@b");
        ini.UpdateFile();

        EXPECT_EQ(ReadBytes(target).toStdString(), "[Other]\nA=1\n[Login]\nUsername=a@b\n");
        // Renaming a new file over the link's own name would turn the link into a regular file and
        // leave the target with its old content.
        for (const QString& link : c.chain)
            EXPECT_TRUE(QFileInfo(Path(link)).isSymLink()) << link.toStdString();
    }
}

TEST_F(TIniFileTest, AFileWrittenThroughALinkKeepsItsOwnerAndMode) {
    const QString target = Path("real.ini");
    WriteBytes(target, "[Login]\n");
    // Differs from the 0600 of a new file, so the check below can tell a kept mode from a fresh
    // one.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link("real.ini", Path("Bilgiler.ini")));
    TIniFile ini(Path("Bilgiler.ini"));
    ini.WriteString("Login", "Username", "a@b");
    ini.UpdateFile();
    struct stat status {};
    // lstat describes the name itself, so a link put in the target's place would not pass for the
    // file.
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits.
    EXPECT_EQ(status.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(ReadBytes(target).toStdString(), "[Login]\nUsername=a@b\n");
    EXPECT_TRUE(QFileInfo(Path("Bilgiler.ini")).isSymLink());
}

// UpdateFile's error message, or "(written)".
QString UpdateFileError(TIniFile& ini) {
    try {
        // Only EIniFileException becomes text. Any other exception leaves the helper and fails the
        // test.
        ini.UpdateFile();
        return "(written)";
    } catch (const EIniFileException& error) {
        return error.Message();
    }
}

// Everything in the folder, with the kind, owner, mode and content of each entry.
std::string Snapshot(const QString& folder) {
    std::string snapshot;
    // System adds FIFOs, devices and dangling links, which the listing would otherwise leave out,
    // and Hidden adds dot files. Sorting by name makes equal folders give equal strings.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat status {};
        ::lstat(QFile::encodeName(entry.filePath()).constData(), &status);
        // st_mode holds the kind as well as the permissions, so a link replaced by a file shows
        // up. Content is read from regular files only: opening a FIFO for reading would wait for a
        // writer. Times and inode numbers are not recorded.
        snapshot += entry.fileName().toStdString() + " " + std::to_string(status.st_mode) + " " +
                    std::to_string(status.st_uid) + " " +
                    (S_ISREG(status.st_mode) ? ReadBytes(entry.filePath()).toStdString() : "") +
                    "\n";
        // isDir follows links, so links are excluded here; otherwise a link to a folder would be
        // descended into and could lead round in a circle.
        if (entry.isDir() && !entry.isSymLink())
            snapshot += Snapshot(entry.filePath());
    }
    return snapshot;
}

// nobody, or another when the tests run as nobody. Only root can give a file away.
const uid_t OtherUser = ::geteuid() == 65534 ? 65533 : 65534;

TEST_F(TIniFileTest, ALinkToAnythingButTheUsersOwnFileIsRefusedAndNothingChanges) {
    const QByteArray other = QFile::encodeName(Path("others.ini"));
    WriteBytes(Path("others.ini"), "[Login]\nUsername=other@b\n");
    // Fails without root. The result decides whether the matching case below is tried.
    const bool chowned = ::chown(other.constData(), OtherUser, OtherUser) == 0;
    // A world-writable folder with the sticky bit, like /tmp, holding another user's file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("shared"));
    // Anyone may create files in such a folder, so being able to write there says nothing about
    // who owns the file. chmod sets the bits exactly, whatever the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("shared")).constData(), 01777), 0);
    WriteBytes(Path("shared/Bilgiler.ini"), "[Login]\nUsername=shared@b\n");
    const bool sharedChowned = ::chown(QFile::encodeName(Path("shared/Bilgiler.ini")).constData(),
                                       OtherUser, OtherUser) == 0;
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
    // A device of our own making, the null device's numbers: never a real system device.
    const bool madeDevice =
        ::mknod(QFile::encodeName(Path("device")).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));

    const struct {
        const char* name;
        QString target;
        // False when the target could not be set up with the rights of this run.
        bool ready;
    } cases[] = {
        {"another user's file", "others.ini", chowned},
        {"another user's file in a world-writable folder", "shared/Bilgiler.ini", sharedChowned},
        {"a FIFO", "fifo", true},
        {"a device node", "device", madeDevice},
        {"a folder", "folder", true},
        {"nothing (dangling)", "missing.ini", true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ready) {
            // Another user's file and a device node need root to be made.
            std::cerr << "not tried (needs root): " << c.name << "\n";
            continue;
        }
        // Each tried case gets a new link name. Links of earlier cases stay in the folder and are
        // part of the later snapshots.
        const QString link = Path(QString("link%1.ini").arg(++number));
        ASSERT_TRUE(QFile::link(c.target, link));
        // Taken after the link is made, so the link itself also has to survive unchanged.
        const std::string before = Snapshot(dir_.path());
        // Opening must neither throw nor wait, even for the FIFO; the refusal comes from
        // UpdateFile.
        TIniFile ini(link);
        ini.WriteString("Login", "Username", "a@b");
        // The message names the path the caller gave, not the target behind the link.
        EXPECT_EQ(UpdateFileError(ini), "Unable to write to " + link);
        EXPECT_EQ(Snapshot(dir_.path()), before);
    }
}

TEST_F(TIniFileTest, ANameThatIsNoRegularFileIsRefused) {
    const QString fifo = Path("Bilgiler.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::string before = Snapshot(dir_.path());
    // The open has to return at once, whereas an ordinary blocking open of a FIFO for reading
    // waits until something opens it for writing.
    TIniFile ini(fifo); // a FIFO reads as missing
    ini.WriteString("Login", "Username", "a@b");
    EXPECT_EQ(UpdateFileError(ini), "Unable to write to " + fifo);
    EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(TIniFileTest, ARefusedWriteRaisesUnableToWriteAndLeavesTheOldFile) {
    // Serves as the parent in plain/Bilgiler.ini, a path under which no file can be opened or
    // created.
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
        // The new text takes 218 bytes: 8 for the header line and 210 for the key line. With a
        // limit of 16 the write fails after part of the content, and the 23 bytes of the old file
        // must still be intact.
        ini.WriteString("Login", "Username", QString(200, QLatin1Char('n')));
        try {
            // Declared inside the try block so that the limit is lifted during unwinding, before
            // the handler and the checks after it run. Cases with sizeLimit 0 leave it empty.
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            ini.UpdateFile();
            ADD_FAILURE() << "UpdateFile succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.Message(), "Unable to write to " + c.path);
        }
        EXPECT_EQ(ReadBytes(Path("Bilgiler.ini")).toStdString(), old);
        EXPECT_EQ(ReadBytes(Path("plain")).toStdString(), "a regular file, not a folder");
        EXPECT_TRUE(QFileInfo(Path("folder.ini")).isDir());
        // A new file that was begun before the failure has to be gone again, in each of the three
        // cases.
        EXPECT_EQ(Entries(), entriesBefore) << "no temporary file is left";
    }
}

// An administrator locks the login by taking the file's write bits away; the folder stays the
// cashier's. For root the file is made immutable instead (see ReadOnlyPath).
TEST_F(TIniFileTest, AReadOnlyFileInAWritableFolderIsRefusedAndKeepsItsContent) {
    const std::string old = "[Login]\nUsername=locked@b\n";
    WriteBytes(Path("Bilgiler.ini"), QByteArray::fromStdString(old));
    const QStringList entriesBefore = Entries();
    {
        // Renaming over a name needs write permission on the folder, not on the file. A writer
        // that only tried the rename would replace the locked file, so the file's own permission
        // has to count.
        const ReadOnlyPath readOnly(Path("Bilgiler.ini"));
        if (!readOnly.Made())
            GTEST_SKIP() << "this file system cannot make a file read-only for this user";
        TIniFile ini(Path("Bilgiler.ini"));
        ini.WriteString("Login", "Username", "new@b");
        EXPECT_EQ(UpdateFileError(ini), "Unable to write to " + Path("Bilgiler.ini"));
    }
    // Checked after the inner block, when readOnly no longer exists.
    EXPECT_EQ(ReadBytes(Path("Bilgiler.ini")).toStdString(), old);
    EXPECT_EQ(Entries(), entriesBefore) << "no temporary file is left";
}

// The cap is spelled out as 4 MiB here, while the tests take their sizes from IniMaxFileSize, so
// the two have to change together.
QString TooLargeMessage(const QString& path) {
    return path + " dosyası çok büyük: en çok 4 MiB olabilir. Dosyaya dokunulmadı.";
}

TEST_F(TIniFileTest, AFileLargerThanTheCapIsNeitherReadNorWritten) {
    const QString path = Path("Bilgiler.ini");
    const struct {
        const char* name;
        qint64 size;
    } cases[] = {
        {"one byte past the cap", IniMaxFileSize + 1},
        {"a sparse 16 GB file", 16LL * 1000 * 1000 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the file, and so flushes it, before TIniFile opens it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.write("[Login]\nUsername=a@b\n") > 0);
            // Extends the file without writing data, so on a file system with sparse files even
            // the 16 GB case takes next to no space.
            ASSERT_TRUE(file.resize(c.size));
        }
        try {
            // Here the constructor itself throws, unlike the refusals that UpdateFile reports. The
            // size is judged before a value can be asked for.
            TIniFile ini(path);
            ADD_FAILURE() << "the file was read";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.Message(), TooLargeMessage(path));
        }
        EXPECT_EQ(QFileInfo(path).size(), c.size);
    }
}

TEST_F(TIniFileTest, AFileAtTheCapIsReadAndOneThatWouldGrowPastItIsNotWritten) {
    const QString path = Path("Bilgiler.ini");
    QByteArray content = "[Login]\nUsername=a@b\n";
    // Fills the 21 bytes of content up to exactly the cap with blank lines. A file of that size is
    // still accepted; one byte more is not.
    content.append(IniMaxFileSize - content.size(), '\n');
    WriteBytes(path, content);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Login", "Username", "default"), "a@b");
    // Password=x and its line break add 11 bytes, which takes the text past the cap. Only
    // UpdateFile reports this.
    ini.WriteString("Login", "Password", "x");
    EXPECT_EQ(UpdateFileError(ini), TooLargeMessage(path));
    EXPECT_EQ(QFileInfo(path).size(), IniMaxFileSize);
    EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"});
}

TEST_F(TIniFileTest, AFileThatGrewPastTheCapSinceItWasReadIsNotReplaced) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Login]\n");
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "a@b");
    {
        // The file grows behind the open object, whose own text stays tiny. UpdateFile therefore
        // has to look at the file on the disk again and cannot rely on the size it once read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(IniMaxFileSize + 1));
    }
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    EXPECT_EQ(QFileInfo(path).size(), IniMaxFileSize + 1);
}

// text in UTF-16 with its mark, one code unit after the other (lone surrogates too).
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : QChar(0xFEFF) + text) {
        // The bytes are split by hand, because a text encoder may replace lone surrogates. For the
        // mark FEFF, high is FE and low is FF, so big endian files start with FE FF and little
        // endian ones with FF FE.
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// As the Windows profile functions write the file: UTF-16 with its mark, CRLF.
TEST_F(TIniFileTest, AUtf16FileIsReadAndWrittenAsUtf16WithItsMark) {
    const QString other = QString::fromUtf8("; Şube kasası\r\n[Ayarlar]\r\nTema=Koyu ışık\r\n");
    // A low surrogate with no high one before it, and a high one with no low one after it.
    // Decoding and encoding the whole file could replace both, yet the untouched comment must keep
    // its bytes.
    const QString lone = QString(QChar(0xDC01)) + QString::fromUtf8(" yarım 😀 ") + QChar(0xD800);
    const QString login =
        QString::fromUtf8("[Login]\r\nUsername=eski.kasiyer@örnek.com\r\nPassword=ESKI\r\n");
    const QString tail = QString::fromUtf8("[Son]\r\nNot=ğüşiöç\r\n");
    const QString newLogin =
        QString::fromUtf8("[Login]\r\nUsername=yeni@örnek.com\r\nPassword=YENI\r\n");
    const struct {
        const char* name;
        bool bigEndian;
        QByteArray before;
        QByteArray after;
        // Empty when the file has no Username yet; the read is then expected to return its
        // default.
        QString userBefore;
    } cases[] = {
        {"little endian", false, Utf16(other + login + tail, false),
         Utf16(other + newLogin + tail, false), QString::fromUtf8("eski.kasiyer@örnek.com")},
        {"big endian", true, Utf16(other + login + tail, true),
         Utf16(other + newLogin + tail, true), QString::fromUtf8("eski.kasiyer@örnek.com")},
        {"lone surrogates in a comment, and an odd last byte", false,
         Utf16("; " + lone + "\r\n" + login, false) + "?",
         Utf16("; " + lone + "\r\n" + newLogin, false) + "?",
         QString::fromUtf8("eski.kasiyer@örnek.com")},
        {"no Login section yet: it is added in the file's encoding and line ending", false,
         Utf16(other + tail, false), Utf16(other + tail + newLogin, false), QString()},
    };
    // Each case runs twice. In a read-only folder no new file can be created beside the old one,
    // so the content has to be written into the existing file. The renaming round comes first and
    // is already checked if the second is skipped.
    for (const bool inPlace : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", by rename"));
            const QString path = Path("Bilgiler.ini");
            WriteBytes(path, c.before);
            std::optional<ReadOnlyPath> readOnlyFolder;
            if (inPlace) {
                readOnlyFolder.emplace(dir_.path());
                if (!readOnlyFolder->Made())
                    GTEST_SKIP() << "this file system cannot make a folder read-only";
            }
            {
                TIniFile ini(path);
                EXPECT_EQ(ini.ReadString("Login", "Username", "(missing)"),
                          c.userBefore.isEmpty() ? "(missing)" : c.userBefore);
                ini.WriteString("Login", "Username", QString::fromUtf8("yeni@örnek.com"));
                ini.WriteString("Login", "Password", "YENI");
                ini.UpdateFile();
                // Compared as hex because UTF-16 text is full of NUL bytes, and a lost mark or
                // swapped byte order is easy to see that way.
                EXPECT_EQ(ReadBytes(path).toHex(' ').toStdString(),
                          c.after.toHex(' ').toStdString());
            }
            readOnlyFolder.reset();
            // A new object reads the result from the disk. The lower-case names show that letter
            // case is ignored in UTF-16 files too.
            EXPECT_EQ(TIniFile(path).ReadString("login", "username", "(missing)"),
                      QString::fromUtf8("yeni@örnek.com"));
            EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"});
        }
    }
}

// What a save killed between giving its new file a name and renaming it leaves: the next save
// removes such files, and only those.
TEST_F(TIniFileTest, TheNextSaveRemovesTemporaryFilesThatKilledSavesLeft) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Login]\nUsername=old@x\n");
    // The folder and the link have names of the shape a temporary file has, the file's name, a dot
    // and six letters, but neither is a regular file, so both must stay.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Bilgiler.ini.Klasor"));
    WriteBytes(Path("target"), "a file a link points to");
    ASSERT_TRUE(QFile::link("target", Path("Bilgiler.ini.Baglnt")));
    // The names to be removed are the file's exact name, a dot and six letters or digits. aB3xY is
    // too short, aB3xYzz too long, and a hyphen or a dot among the six also keeps the file, as
    // does a base name in another letter case.
    const struct {
        QString name;
        bool removed;
    } files[] = {
        {"Bilgiler.ini.aB3xYz", true},  {"Bilgiler.ini.000000", true},
        {"Bilgiler.ini.aB3xY", false},  {"Bilgiler.ini.aB3xYzz", false},
        {"Bilgiler.ini.aB3-Yz", false}, {"Bilgiler.ini.aB3xY.", false},
        {"bilgiler.ini.aB3xYz", false}, {"Bilgiler.ini~", false},
        {"Diger.ini.aB3xYz", false},    {".Bilgiler.ini.aB3xYz", false},
    };
    for (const auto& f : files)
        WriteBytes(Path(f.name), "[Login]\nPassword=left by a killed save\n");
    const QByteArray others = QFile::encodeName(Path("Bilgiler.ini.OtherU"));
    WriteBytes(Path("Bilgiler.ini.OtherU"), "another user's file");
    // The name has the right shape, so only the owner can save this file from removal.
    const bool chowned = ::chown(others.constData(), OtherUser, OtherUser) == 0;

    TIniFile ini(path);
    ini.WriteString("Login", "Username", "new@x");
    ini.UpdateFile();

    QStringList expected = {".Bilgiler.ini.aB3xYz", "Bilgiler.ini", "Bilgiler.ini.Baglnt",
                            "Bilgiler.ini.Klasor", "target"};
    for (const auto& f : files) {
        if (!f.removed)
            expected += f.name;
    }
    expected += "Bilgiler.ini.OtherU"; // the user's own (not chowned) or another user's: kept
    // .Bilgiler.ini.aB3xYz is in the starting list and is added again by the loop.
    expected.removeDuplicates();
    expected.sort();
    QStringList entries = Entries();
    entries.sort();
    if (!chowned) {
        // Without root the file stays the user's own, and is removed like theirs.
        expected.removeOne("Bilgiler.ini.OtherU");
        std::cerr << "another user's file not tried (needs root)\n";
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ReadBytes(path).toStdString(), "[Login]\nUsername=new@x\n");
    // Neither the link nor the file behind it may be removed.
    EXPECT_EQ(ReadBytes(Path("target")).toStdString(), "a file a link points to");
}

// Another save that keeps the lock (here this test, on the folder) all the wait long: the file is
// still read, but not replaced.
TEST_F(TIniFileTest, ASaveWhileAnotherHoldsTheFileIsRefusedAfterTheWait) {
    const QString path = Path("Bilgiler.ini");
    WriteBytes(path, "[Login]\nUsername=old@x\n");
    // flock belongs to the open file, not to the process. A lock taken through this descriptor
    // therefore also blocks one that TIniFile requests through a descriptor of its own in the same
    // process.
    const int folder = ::open(QFile::encodeName(dir_.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    {
        TIniFile ini(path);
        // The lock holds up saving only; opening and reading go through while it is held.
        EXPECT_EQ(ini.ReadString("Login", "Username", ""), "old@x");
        ini.WriteString("Login", "Username", "new@x");
        EXPECT_EQ(UpdateFileError(ini), "Unable to write to " + path);
    }
    ::close(folder);
    EXPECT_EQ(ReadBytes(path).toStdString(), "[Login]\nUsername=old@x\n");
    // The same save from a new object succeeds once the folder is closed, which shows that the
    // held lock caused the refusal.
    TIniFile ini(path);
    ini.WriteString("Login", "Username", "new@x");
    EXPECT_EQ(UpdateFileError(ini), "(written)");
}

} // namespace
