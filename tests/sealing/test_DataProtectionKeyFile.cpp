// The key file, used only where no Secret Service can be reached: run once with no session bus,
// once with a bus address that leads nowhere, and once on a bus that has no Secret Service.
#include "base/RuntimeError.h"
#include "sealing/DataProtection.h"
#include "sealing/DataProtectionTesting.h"
#include "tests/sealing/DataProtectionSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used below as user id and group id alike. Those chown calls run only as root, so the id just has
// to differ from root's.
constexpr uid_t Nobody = 65534;

// A failed ASSERT leaves only this function, not the calling test, which goes on with whatever
// file is there.
void Write(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // chmod sets exactly the given bits, whereas the mode of a newly created file depends on the
    // umask.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The result holds the file type as well as the permissions, so comparing with S_IFREG | 0600 also
// rules out a link or folder. If lstat fails, the zeroed struct yields 0, which matches no
// expected mode.
mode_t Mode(const QString& path) {
    struct stat status {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode;
}

// What a person would see with `ls -l` and `cat`, to tell whether anything was changed.
QString Snapshot(const QString& path) {
    struct stat status {};
    // A missing path gets a text of its own, so comparing two snapshots also shows a file that was
    // created or removed in between.
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    // The mode is written in octal with its type bits: an owner-only key file of root begins "mode
    // 100600 owner 0 size 32", followed by 64 hex digits.
    QString text = QStringLiteral("mode %1 owner %2 size %3")
                       .arg(status.st_mode, 0, 8)
                       .arg(status.st_uid)
                       .arg(status.st_size);
    // Only a regular file is read. Opening a FIFO for reading would wait for a writer and hang the
    // test.
    if (S_ISLNK(status.st_mode))
        text += " -> " + QFile::symLinkTarget(path);
    else if (S_ISREG(status.st_mode))
        text += " " + QString::fromLatin1(ReadBytes(path).toHex());
    return text;
}

// Each test gets its own temporary root, removed with the fixture. The paths are public because
// BadFile and the case lambdas reach them through a KeyFile reference.
class KeyFile : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(Home()));
        // The data folder does not exist yet: the backend makes it.
        qputenv("HOME", QFile::encodeName(Home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
        // The process keeps a key once it has found one, so the key of an earlier test would
        // otherwise be used instead of the file in this test's folders.
        ForgetSealingKey();
    }

    QString Home() const { return root.path() + "/home"; }
    QString DataHome() const { return root.path() + "/data"; }
    QString Folder() const { return DataHome() + "/kestrava-tahsilat"; }
    QString KeyPath() const { return Folder() + "/sealing.key"; }

    QTemporaryDir root;
};

TEST_F(KeyFile, ProtectSecretCreatesAnOwnerOnlyKeyFile) {
    const QByteArray sealed = ProtectSecret("Kullanıcı şifresi");

    EXPECT_EQ(Mode(DataHome()), S_IFDIR | 0700);
    EXPECT_EQ(Mode(Folder()), S_IFDIR | 0700);
    EXPECT_EQ(Mode(KeyPath()), S_IFREG | 0600);
    EXPECT_EQ(QFileInfo(KeyPath()).ownerId(), geteuid());
    // The key must be the only entry, with no working file left beside it. QDir::System adds
    // entries such as FIFOs and sockets to the listing.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"sealing.key"});
    const QByteArray key = ReadBytes(KeyPath());
    ASSERT_EQ(key.size(), 32);
    // Unsealing with the bytes read from the file proves that this file holds the key in use. The
    // round trip below would also pass with a key kept only in memory.
    EXPECT_EQ(UnsealByHand(sealed, key, ThisUsersContext()),
              std::optional<QByteArray>("Kullanıcı şifresi"));
    EXPECT_EQ(UnprotectSecret(sealed), std::optional<QByteArray>("Kullanıcı şifresi"));
}

TEST_F(KeyFile, TheKeyIsFoundAgainAndByANewProcess) {
    const QByteArray sealed = ProtectSecret("ilk şifre");
    const QString before = Snapshot(KeyPath());

    // Without this the key in memory would answer, and the file would not be read back.
    ForgetSealingKey();
    EXPECT_EQ(UnprotectSecret(sealed), std::optional<QByteArray>("ilk şifre"));
    const ProgramRun unsealedThere = Probe("unseal", sealed.toBase64());
    EXPECT_EQ(unsealedThere.exitCode, 0) << unsealedThere.err.constData();
    EXPECT_EQ(unsealedThere.out, QByteArray("ilk şifre"));
    // The opposite direction: what the other process seals must open with the key held here.
    const ProgramRun sealedThere = Probe("seal", "öteki süreç");
    ASSERT_EQ(sealedThere.exitCode, 0) << sealedThere.err.constData();
    EXPECT_EQ(UnprotectSecret(QByteArray::fromBase64(sealedThere.out)),
              std::optional<QByteArray>("öteki süreç"));
    // The snapshot includes the key bytes, so a key replaced by another of the same size and mode
    // would show.
    EXPECT_EQ(Snapshot(KeyPath()), before);
}

TEST_F(KeyFile, UnprotectSecretCreatesNoKeyFile) {
    // Sealed with a random key that is stored nowhere, so the lookup has to fail. It must not
    // leave even the data folder behind.
    const QByteArray foreign = SealByHand("x", RandomKey(), ThisUsersContext());
    EXPECT_EQ(UnprotectSecret(foreign), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(DataHome()));
}

TEST_F(KeyFile, WithoutAnAbsoluteDataHomeTheKeyLivesUnderHome) {
    for (const char* dataHome : {"", "relative/data"}) {
        SCOPED_TRACE(dataHome);
        // Clears the previous round's key so that each value has to create its own. On the first
        // round there is nothing to remove, which also counts as success.
        ASSERT_TRUE(QDir(Home() + "/.local").removeRecursively());
        qputenv("XDG_DATA_HOME", dataHome);
        ForgetSealingKey();
        const QByteArray sealed = ProtectSecret("x");
        const QString key = Home() + "/.local/share/kestrava-tahsilat/sealing.key";
        EXPECT_EQ(Mode(key), S_IFREG | 0600);
        EXPECT_EQ(UnsealByHand(sealed, ReadBytes(key), ThisUsersContext()),
                  std::optional<QByteArray>("x"));
        // A relative value taken literally would create this folder under the working directory.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("relative")));
    }
    // Unset is a third state, distinct from the empty value in the loop. The key file of the last
    // round is still in place here.
    qunsetenv("XDG_DATA_HOME");
    ForgetSealingKey();
    EXPECT_EQ(UnprotectSecret(ProtectSecret("unset")), std::optional<QByteArray>("unset"));
    EXPECT_EQ(Mode(Home() + "/.local/share/kestrava-tahsilat/sealing.key"), S_IFREG | 0600);
}

QString BadFile(const KeyFile& fixture, const QByteArray& bytes, mode_t mode) {
    EXPECT_TRUE(QDir().mkpath(fixture.Folder()));
    Write(fixture.KeyPath(), bytes, mode);
    return fixture.KeyPath();
}

TEST_F(KeyFile, AnUnsafeKeyFileIsRefusedAndLeftAsItIs) {
    using F = const KeyFile&;
    using K = const QByteArray&;
    // Each case builds one bad state and returns the path that the error message has to name.
    const std::vector<std::pair<const char*, std::function<QString(F, K)>>> cases = {
        {"readable by the group", [](F f, K key) { return BadFile(f, key, 0640); }},
        {"readable by others", [](F f, K key) { return BadFile(f, key, 0604); }},
        {"writable by the group", [](F f, K key) { return BadFile(f, key, 0620); }},
        {"31 bytes", [](F f, K key) { return BadFile(f, key.left(31), 0600); }},
        {"33 bytes", [](F f, K key) { return BadFile(f, key + 'x', 0600); }},
        {"empty", [](F f, K) { return BadFile(f, QByteArray(), 0600); }},
        {"a link to an owner-only key",
         [](F f, K key) {
             // The target would be a proper key by itself, with the right size, owner and mode, so
             // only the link can be the reason for refusal.
             const QString target = f.root.path() + "/elsewhere.key";
             Write(target, key, 0600);
             EXPECT_TRUE(QDir().mkpath(f.Folder()));
             EXPECT_TRUE(QFile::link(target, f.KeyPath()));
             return f.KeyPath();
         }},
        {"a folder in its place",
         [](F f, K) {
             EXPECT_TRUE(QDir().mkpath(f.KeyPath()));
             return f.KeyPath();
         }},
        {"a FIFO in its place",
         [](F f, K) {
             EXPECT_TRUE(QDir().mkpath(f.Folder()));
             // A plain open for reading would block here, so this case also requires that the
             // backend does not wait on the FIFO.
             EXPECT_EQ(mkfifo(QFile::encodeName(f.KeyPath()).constData(), 0600), 0);
             return f.KeyPath();
         }},
        {"the key folder is a link",
         [](F f, K key) {
             const QString target = f.root.path() + "/elsewhere";
             EXPECT_TRUE(QDir().mkpath(target));
             Write(target + "/sealing.key", key, 0600);
             // Only the parent is made, because the link itself has to take the place of the key
             // folder.
             EXPECT_TRUE(QDir().mkpath(QFileInfo(f.Folder()).path()));
             EXPECT_TRUE(QFile::link(target, f.Folder()));
             // The key file behind the link is in order, so the message has to name the folder.
             return f.Folder();
         }},
    };
    const QByteArray key = RandomKey();
    // Sealed with the same key the cases put on disk. Where the whole key is there, a backend that
    // accepted it would unseal this, so nullopt means refusal and not a wrong key.
    const QByteArray sealedWithIt = SealByHand("x", key, ThisUsersContext());
    for (const auto& [name, build] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QDir(DataHome()).removeRecursively());
        ForgetSealingKey();
        const QString named = build(*this, key);
        // Both paths are recorded, since the bad entry can be either the file or its folder.
        const QString before = Snapshot(KeyPath()) + " | " + Snapshot(Folder());

        const QString error = ProtectSecretError("y");
        EXPECT_TRUE(error.contains(named)) << error.toStdString();
        EXPECT_EQ(UnprotectSecret(sealedWithIt), std::nullopt);
        EXPECT_EQ(Snapshot(KeyPath()) + " | " + Snapshot(Folder()), before);
    }
}

TEST_F(KeyFile, AKeyFileOfAnotherUserIsRefusedAndLeftAsItIs) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const QByteArray key = RandomKey();
    const QByteArray sealedWithIt = SealByHand("x", key, ThisUsersContext());
    // First only the file changes owner, then the folder too, and in that round the folder is what
    // the message is checked for.
    for (const bool folderToo : {false, true}) {
        SCOPED_TRACE(folderToo ? "key folder and file of another user"
                               : "key file of another user");
        ASSERT_TRUE(QDir(DataHome()).removeRecursively());
        ForgetSealingKey();
        const QString named = BadFile(*this, key, 0600);
        // Content and mode stay correct, and root can normally read the file whoever owns it, so
        // the refusal has to come from a check of the owner.
        ASSERT_EQ(chown(QFile::encodeName(KeyPath()).constData(), Nobody, Nobody), 0);
        if (folderToo) {
            ASSERT_EQ(chown(QFile::encodeName(Folder()).constData(), Nobody, Nobody), 0);
        }
        const QString before = Snapshot(KeyPath()) + " | " + Snapshot(Folder());

        EXPECT_TRUE(ProtectSecretError("y").contains(folderToo ? Folder() : named));
        EXPECT_EQ(UnprotectSecret(sealedWithIt), std::nullopt);
        EXPECT_EQ(Snapshot(KeyPath()) + " | " + Snapshot(Folder()), before);
    }
}

// Guards that the states really are what the test names say.
TEST(NoSessionBus, ThereIsNoBus) {
    const ProgramRun ping =
        RunProgram("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus.Peer.Ping"});
    EXPECT_NE(ping.exitCode, 0);
}

// Adds nothing to KeyFile but a suite name of its own, so these tests can be selected for the bus
// they need.
class BusWithoutSecretService : public KeyFile {};

TEST_F(BusWithoutSecretService, NothingOwnsOrStartsTheSecretService) {
    const QStringList bus = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/"};
    EXPECT_FALSE(
        RunProgram("dbus-send", bus + QStringList{"org.freedesktop.DBus.ListActivatableNames"})
            .out.contains("org.freedesktop.secrets"));
    EXPECT_EQ(UnprotectSecret(ProtectSecret("x")), std::optional<QByteArray>("x"));
    EXPECT_EQ(Mode(KeyPath()), S_IFREG | 0600);
    // Asked after sealing, so it also shows that looking for a key did not bring up a Secret
    // Service.
    const ProgramRun owner =
        RunProgram("dbus-send", bus + QStringList{"org.freedesktop.DBus.NameHasOwner",
                                                  "string:org.freedesktop.secrets"});
    // Exit code 0 shows that the bus itself answered, so "boolean false" is a real reply and not a
    // failed call.
    EXPECT_EQ(owner.exitCode, 0);
    EXPECT_TRUE(owner.out.contains("boolean false"));
}

} // namespace
