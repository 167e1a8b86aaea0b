// Runs inside a private keyring session (tests/support/keyring-session): the password is sealed
// with the real Secret Service.

#include "credentials/CredentialsFile.h"
#include "credentials/SixBit.h"
#include "inifile/EIniFileException.h"
#include "tests/support/ReadOnlyPath.h"
#include "tests/support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The older stored form, built with Qt's Base64 rather than the code under test.
QByteArray OlderForm(const QString& latin1Password) {
    // Packs one byte per character, so only text within Latin-1 survives, as the test passwords
    // here do ("Güçlü-Öç 1" included). The trailing "=" signs are left off: "abc" gives "YWJj" and
    // "ab" gives "YWI".
    return latin1Password.toLatin1().toBase64(QByteArray::OmitTrailingEquals);
}

// What the program makes of a value it cannot unseal: one character per decoded unit.
QString AsOlderForm(const QString& value) {
    // fromBase64 with its default options skips characters outside the Base64 alphabet and drops
    // leftover bits at the end, so even a value cut at an arbitrary place yields some text instead
    // of an error.
    return QString::fromLatin1(QByteArray::fromBase64(value.toLatin1()));
}

// Returns the raw text after the first line that starts with "Password=", or an empty string when
// no line matches. It ignores sections and is case-sensitive, so it suits only files that hold a
// single such key in this spelling.
QString StoredPasswordIn(const QString& path) {
    // MultilineOption lets ^ match at the start of a line inside the file. Excluding \r as well as
    // \n keeps the CR of a CRLF file out of the captured value.
    const QRegularExpression line(QStringLiteral("^Password=([^\r\n]*)"),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(ReadBytes(path))).captured(1);
}

// The stored password as another user's program would write it: sealed by write-credentials in
// a keyring session of its own, with its own key.
QString SealedInAnotherKeyring(const QByteArray& password) {
    // Removed with its contents when the function returns, so the stored value has to be read out
    // before then.
    QTemporaryDir other;
    const QString file = other.filePath("Bilgiler.ini");
    QProcess writer;
    // The child's own output goes straight to the test log, where it explains a failure that the
    // exit code alone would not.
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(KEYRING_SESSION, {WRITE_CREDENTIALS, file, "a@b", "-"});
    // The password travels over standard input. The newline ends it, and closing the channel gives
    // the child end of input so that it cannot wait for more.
    writer.write(password + "\n");
    writer.closeWriteChannel();
    // Waits at most two minutes. The exit status is checked before the exit code because the code
    // means nothing after a crash.
    if (!writer.waitForFinished(120'000) || writer.exitStatus() != QProcess::NormalExit ||
        writer.exitCode() != 0) {
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded here and the empty result lets the caller stop.
        ADD_FAILURE() << "write-credentials in another keyring: " << writer.exitCode();
        return QString();
    }
    return StoredPasswordIn(file);
}

// Adds nothing to the base; it gives the tests below their suite name.
class CredentialsFileTest : public TemporaryFolder {};

TEST_F(CredentialsFileTest, TheFileIsBilgilerIniBesideTheProgram) {
    EXPECT_EQ(QDir::fromNativeSeparators(CredentialsFilePath()),
              QCoreApplication::applicationDirPath() + "/Bilgiler.ini");
}

// What is put at the path of Bilgiler.ini before the read. The test prepares links and folders
// differently from a plain file.
enum class FileKind { Plain, LinkToFile, DanglingLink, Folder, LinkToFolder };

TEST_F(CredentialsFileTest, ReadingGivesWhatTheFileHolds) {
    using enum FileKind;
    // Blanks around a value are trimmed and section and key names match in either letter case,
    // while a missing section or key gives an empty string with present still true.
    const struct {
        const char* name;
        // Must be set for LinkToFile, where it is dereferenced unchecked. Plain without content
        // leaves the folder empty.
        std::optional<QByteArray> content; // nothing: no file
        FileKind kind;
        StoredCredentials expected;
    } cases[] = {
        {"no file", std::nullopt, Plain, {false, "", ""}},
        {"a dangling link counts as no file", std::nullopt, DanglingLink, {false, "", ""}},
        {"a folder of that name counts as no file", std::nullopt, Folder, {false, "", ""}},
        {"a link to a folder counts as no file", std::nullopt, LinkToFolder, {false, "", ""}},
        {"no Login section", "[Other]\nUsername=x@y\n", Plain, {true, "", ""}},
        {"only a user name",
         "[Login]\nUsername=ali@ornek.com\n",
         Plain,
         {true, "ali@ornek.com", ""}},
        {"a link to a file counts as the file",
         "[Login]\nUsername=ali@ornek.com\n",
         LinkToFile,
         {true, "ali@ornek.com", ""}},
        {"names in other letter case, blanks around values",
         "[LOGIN]\nusername = ali@ornek.com \nPASSWORD =  " + OlderForm("abc") + "  \n",
         Plain,
         {true, "ali@ornek.com", "abc"}},
        {"the older form of the password",
         "[Login]\nUsername=ali@ornek.com\nPassword=" + OlderForm(QString::fromUtf8("Güçlü-Öç 1")) +
             "\n",
         Plain,
         {true, "ali@ornek.com", QString::fromUtf8("Güçlü-Öç 1")}},
        {"the older form with Base64 filler",
         "[Login]\nPassword=" + OlderForm("ab").leftJustified(4, '=') + "\n",
         Plain,
         {true, "", "ab"}},
        {"a value of one character is no password", "[Login]\nPassword=Q\n", Plain, {true, "", ""}},
        {"a foreign character cuts the value",
         "[Login]\nPassword=" + OlderForm("abc") + "#x\n",
         Plain,
         {true, "", "abc"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a numbered folder of its own, so the listing compared at the end shows
        // only what that case made.
        const QString folder = Path(QString::number(++number));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/Bilgiler.ini";
        if (c.kind == Plain && c.content)
            WriteBytes(file, *c.content);
        if (c.kind == LinkToFile) {
            WriteBytes(folder + "/real.ini", *c.content);
            // The link target is a bare name, which the system resolves from the folder of the
            // link and not from the working directory.
            ASSERT_TRUE(QFile::link("real.ini", file));
        }
        if (c.kind == DanglingLink) {
            ASSERT_TRUE(QFile::link("missing.ini", file));
        }
        if (c.kind == Folder) {
            ASSERT_TRUE(QDir().mkpath(file));
        }
        if (c.kind == LinkToFolder) {
            ASSERT_TRUE(QDir().mkpath(folder + "/real"));
            ASSERT_TRUE(QFile::link("real", file));
        }
        // Taken after the setup and before the read, so a difference later can only come from
        // reading.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        // Declared outside the try block so that the checks below still run after an exception,
        // and the loop goes on to the next case.
        StoredCredentials read;
        try {
            read = ReadCredentialsFrom(file);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "raised: " << error.what();
        }

        EXPECT_EQ(read.present, c.expected.present);
        EXPECT_EQ(read.userName, c.expected.userName);
        EXPECT_EQ(read.password, c.expected.password);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before)
            << "reading creates nothing";
    }
}

// Writes and reads in the same keyring session, so the key is the same both times. The blanks case
// matters because the reader trims plain values: the blanks survive only because the password is
// stored encoded.
TEST_F(CredentialsFileTest, AWrittenLoginReadsBackUnchanged) {
    const struct {
        const char* name;
        QString userName;
        QString password;
    } cases[] = {
        {"plain ASCII", "ali@ornek.com", "Gizli-123"},
        {"Turkish letters", QString::fromUtf8("kullanıcı@örnek.com"),
         QString::fromUtf8("şifreİıĞüç")},
        {"characters outside the first plane", "a@b", QString::fromUtf8("😀 sifre 😀")},
        {"blanks at both ends of the password", "a@b", "  iki boşluk  "},
        {"an empty password", "a@b", ""},
        {"a long password", "a@b", QString(600, QLatin1Char('p'))},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name per case means that the file is created by the write, which the check of its
        // mode relies on.
        const QString file = Path(QString("Bilgiler%1.ini").arg(++number));
        WriteCredentialsTo(file, c.userName, c.password);
        const StoredCredentials read = ReadCredentialsFrom(file);
        EXPECT_TRUE(read.present);
        EXPECT_EQ(read.userName, c.userName);
        EXPECT_EQ(read.password, c.password);
        EXPECT_EQ(ModeOf(file), mode_t(0600)) << "a new file is for its owner only";
    }
}

TEST_F(CredentialsFileTest, ThePasswordIsStoredSealedAndPacked) {
    const QString file = Path("Bilgiler.ini");
    const QString password = QString::fromUtf8("açık-şifre-42");
    WriteCredentialsTo(file, "a@b", password);

    const QByteArray bytes = ReadBytes(file);
    const QString stored = StoredPasswordIn(file);
    // Neither the plain UTF-8 bytes nor their Base64 form may show up in the file, so merely
    // encoding the password would fail here.
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_FALSE(bytes.contains(password.toUtf8().toBase64(QByteArray::OmitTrailingEquals)));
    // An empty value would let the loop below pass without checking a single character.
    ASSERT_FALSE(stored.isEmpty());
    for (const QChar c : stored)
        EXPECT_NE(SixBitAlphabet.find(char(c.unicode())), std::string_view::npos)
            << int(c.unicode());
    // Restores from the raw value, without going through ReadCredentialsFrom.
    EXPECT_EQ(RestorePassword(stored), password);
}

// Writes twice so that the password replaces first an older form and then a sealed one. A second
// Username or Password line left by either write would show in the final comparison.
TEST_F(CredentialsFileTest, WritingKeepsTheRestOfTheFileAndLeavesOneKeyEach) {
    const QString file = Path("Bilgiler.ini");
    WriteBytes(file, "; ayarlar\r\n[Before]\r\nA=1\r\n\r\n[Login]\r\nUsername=old@x\r\n"
                     "Password=" +
                         OlderForm("old") + "\r\nOther=kept\r\n[After]\r\nB=2\r\n");
    WriteCredentialsTo(file, "first@x", "first");
    WriteCredentialsTo(file, "second@x", "second");

    const QString stored = StoredPasswordIn(file);
    EXPECT_EQ(RestorePassword(stored), "second");
    QByteArray withoutSeal = ReadBytes(file);
    // The sealed text is not known in advance, so it is swapped for a fixed mark. The rest can
    // then be compared byte for byte, CRLF line ends, comment and key order included.
    withoutSeal.replace(stored.toLatin1(), "<sealed>");
    EXPECT_EQ(withoutSeal.toStdString(),
              "; ayarlar\r\n[Before]\r\nA=1\r\n\r\n[Login]\r\nUsername=second@x\r\n"
              "Password=<sealed>\r\nOther=kept\r\n[After]\r\nB=2\r\n");
}

TEST_F(CredentialsFileTest, ASealedPasswordThatCannotBeUnsealedIsLeftEmpty) {
    const QString file = Path("Bilgiler.ini");
    WriteCredentialsTo(file, "a@b", "dogru-sifre");
    const QString sealed = StoredPasswordIn(file);
    // Makes sure there is enough text to change a character in the middle and to cut the value in
    // half.
    ASSERT_GE(sealed.size(), 8);

    QString tampered = sealed;
    const int middle = int(sealed.size() / 2);
    // Picks a letter that differs from the present one: "A" becomes "B" and anything else becomes
    // "A". Writing a fixed letter could leave the value as it was.
    tampered[middle] = sealed[middle] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QString otherUser = SealedInAnotherKeyring("dogru-sifre");
    ASSERT_FALSE(otherUser.isEmpty());

    const struct {
        const char* name;
        QString value;
        // Decides the expected result: a value still recognised as sealed must read as empty,
        // while one taken for the older form reads as whatever its Base64 decoding gives.
        bool sealedForm; // else the older form
    } cases[] = {
        {"one character changed", tampered, true},
        {"sealed in another user's keyring", otherUser, true},
        // Shorter than the smallest sealed blob: only the older form can be that short.
        {"cut short", sealed.left(sealed.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, "[Login]\nUsername=a@b\nPassword=" + c.value.toLatin1() + "\n");
        const StoredCredentials read = ReadCredentialsFrom(file);
        EXPECT_EQ(read.userName, "a@b");
        EXPECT_EQ(read.password, c.sealedForm ? QString() : AsOlderForm(c.value));
        EXPECT_NE(read.password, "dogru-sifre");
    }
}

// The older form packs the characters themselves, so an older password that starts with U+0001
// is of the sealed form once it is as long as the smallest sealed blob (41 bytes): then it reads
// as no password, the documented price of never sending sealed bytes.
TEST_F(CredentialsFileTest, OlderPasswordsAreToldFromSealedOnesByVersionByteAndLength) {
    const QString file = Path("Bilgiler.ini");
    const QString controlA(QChar(0x01));
    const struct {
        const char* name;
        QString password;
        QString read;
    } cases[] = {
        {"no U+0001 in front, 60 characters", QString(60, QLatin1Char('p')),
         QString(60, QLatin1Char('p'))},
        {"U+0001 in front, 3 characters", controlA + "ab", controlA + "ab"},
        {"U+0001 in front, 40 characters", controlA + QString(39, QLatin1Char('p')),
         controlA + QString(39, QLatin1Char('p'))},
        {"U+0001 in front, 41 characters", controlA + QString(40, QLatin1Char('p')), QString()},
        {"U+0002 in front, 60 characters", QChar(0x02) + QString(59, QLatin1Char('p')),
         QChar(0x02) + QString(59, QLatin1Char('p'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, "[Login]\nUsername=a@b\nPassword=" + OlderForm(c.password) + "\n");
        EXPECT_EQ(ReadCredentialsFrom(file).password, c.read);
    }
}

TEST_F(CredentialsFileTest, AWriteUnderARegularFileRaisesUnableToWrite) {
    // With a regular file where the parent folder should be, neither opening nor creating the path
    // can succeed, whatever the user's permissions are.
    WriteBytes(Path("plain"), "a regular file");
    const QString file = Path("plain/Bilgiler.ini");
    try {
        WriteCredentialsTo(file, "new@x", "new");
        ADD_FAILURE() << "the write succeeded";
    } catch (const EIniFileException& error) {
        // The message carries the full path as it was passed in.
        EXPECT_EQ(error.Message(), "Unable to write to " + file);
    }
    EXPECT_EQ(ReadBytes(Path("plain")).toStdString(), "a regular file");
}

TEST_F(CredentialsFileTest, AReadOnlyFileInAReadOnlyFolderRaisesUnableToWriteAndChangesNothing) {
    const QString file = Path("Bilgiler.ini");
    const QByteArray old = "[Login]\nUsername=old@x\nPassword=" + OlderForm("old") + "\n";
    WriteBytes(file, old);
    {
        // The inner block ends the lifetime of both guards before the file is checked, in reverse
        // order: first the file, then the folder.
        const ReadOnlyPath readOnlyFolder(dir_.path());
        const ReadOnlyPath readOnlyFile(file);
        if (!readOnlyFolder.Made() || !readOnlyFile.Made())
            GTEST_SKIP() << "this file system cannot make a path read-only for this user";
        try {
            WriteCredentialsTo(file, "new@x", "new");
            ADD_FAILURE() << "the write succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.Message(), "Unable to write to " + file);
        }
    }
    EXPECT_EQ(ReadBytes(file).toStdString(), old.toStdString());
    // A temporary file left behind by the failed write would appear as a second entry.
    EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"});
}

// An administrator's shared file on a till: the folder takes no new file, the file is writable.
TEST_F(CredentialsFileTest, AWritableFileInAReadOnlyFolderIsWrittenInPlaceWithBothKeys) {
    const QString file = Path("Bilgiler.ini");
    const QByteArray old = "; kasa 3\r\n[Login]\r\nUsername=old.and.long@x\r\nPassword=" +
                           OlderForm("a much longer older password") + "\r\n[Other]\r\nA=1\r\n";
    WriteBytes(file, old);
    // The inode number identifies the file itself. Writing a new file and renaming it over the old
    // one would keep the name but change the number.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    {
        const ReadOnlyPath readOnlyFolder(dir_.path());
        if (!readOnlyFolder.Made())
            GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
        WriteCredentialsTo(file, "new@x", "yeni-şifre");
    }
    const StoredCredentials read = ReadCredentialsFrom(file);
    EXPECT_EQ(read.userName, "new@x");
    EXPECT_EQ(read.password, "yeni-şifre");
    const QByteArray now = ReadBytes(file);
    EXPECT_TRUE(now.startsWith("; kasa 3\r\n[Login]\r\nUsername=new@x\r\nPassword="));
    // The new user name is shorter and the new password value has another length, so the text
    // after them moves. The check shows that the tail is still whole, with nothing of the old
    // content behind it.
    EXPECT_TRUE(now.endsWith("\r\n[Other]\r\nA=1\r\n")) << now.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
    EXPECT_EQ(Entries(), QStringList{"Bilgiler.ini"});
}

// Written as it stands, the first user name would end its line early and add a Password line of
// its own; the CR case would do the same with a section header.
TEST_F(CredentialsFileTest, AValueThatWouldNotReadBackIsRefusedAndNothingIsWritten) {
    const QString file = Path("Bilgiler.ini");
    const QByteArray old = "[Login]\nUsername=old@x\n";
    WriteBytes(file, old);
    const struct {
        const char* name;
        QString userName;
        QString password;
        // The expected message. The length limit applies to the stored value, not to the typed
        // password: at six bits per character, 1600 bytes need more than 2133 characters even
        // before sealing adds its own, whereas the 600 characters in the read-back test fit.
        const char* said;
    } cases[] = {
        {"a line break in the user name", "a@b\nPassword=x", "p",
         "[Login] Username değeri satır sonu içeremez."},
        {"a CR in the user name", "a@b\r[Other]", "p",
         "[Login] Username değeri satır sonu içeremez."},
        {"a user name longer than a value can be", QString(2048, QLatin1Char('u')), "p",
         "Kullanıcı adı çok uzun."},
        {"a password too long for a value", "a@b", QString(1600, QLatin1Char('p')),
         "Şifre çok uzun."},
    };
    // The cases share one file without rewriting it, since each must leave it exactly as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is raised, so a write that goes through fails the comparison
        // with the expected message.
        std::string said;
        try {
            WriteCredentialsTo(file, c.userName, c.password);
        } catch (const ERuntimeError& error) {
            said = error.what();
        }
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(ReadBytes(file).toStdString(), old.toStdString());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the tests run, because applicationDirPath needs an application object.
    // It keeps a reference to argc, so both must live until the tests are done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
