// The key in a real Secret Service (gnome-keyring in a private session): created once, only by
// ProtectSecret; found again by a new process; never created, replaced or unlocked while the
// keyring is locked.
#include "base/RuntimeError.h"
#include "credentials/CredentialsFile.h"
#include "credentials/SixBit.h"
#include "sealing/DataProtection.h"
#include "sealing/DataProtectionTesting.h"
#include "tests/sealing/DataProtectionSupport.h"
#include "tests/support/StoppedProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QString LockedMessage = QStringLiteral(
    "Anahtarlık kilitli: şifre saklanamadı. Oturum anahtarlığını açıp yeniden deneyin.");

// Passes the version and size checks, so that unsealing it has to ask for the key.
QByteArray WellFormedForeignBlob() {
    return SealByHand("x", RandomKey(), ThisUsersContext());
}

bool KeyFolderExists() {
    return QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/kestrava-tahsilat");
}

QByteArray KeyringSecretText() {
    return RunProgram(QStringLiteral("secret-tool"),
                      {"lookup", "xdg:schema", KeySchemaName, "purpose", "sealing-key"})
        .out;
}

// The item created by the last store: the one not listed before.
QString NewItem(const KeyItems& before) {
    for (const QString& path : KeyringKeyItems().unlocked)
        if (!before.unlocked.contains(path))
            return path;
    return {};
}

quint64 Created(const QString& item) {
    return ItemProperty(item, "Created").split(' ').value(1).toULongLong();
}

class UnlockedKeyring : public ::testing::Test {
protected:
    void SetUp() override { StartWithNoKey(); }

    // As on a new account.
    static void StartWithNoKey() {
        RunProgram(QStringLiteral("secret-tool"), {"clear", "xdg:schema", KeySchemaName});
        ASSERT_EQ(KeyringKeyItems(), KeyItems{});
        ForgetSealingKey();
    }
};

TEST_F(UnlockedKeyring, UnprotectSecretCreatesNoKey) {
    EXPECT_EQ(UnprotectSecret(WellFormedForeignBlob()), std::nullopt);
    EXPECT_EQ(KeyringKeyItems(), KeyItems{});
    EXPECT_FALSE(KeyFolderExists());
}

TEST_F(UnlockedKeyring, ProtectSecretCreatesOneKeyAndFindsItAgain) {
    const QByteArray first = ProtectSecret("ilk şifre");
    const KeyItems items = KeyringKeyItems();
    ASSERT_EQ(items.unlocked.size(), 1);
    EXPECT_TRUE(items.locked.isEmpty());
    EXPECT_EQ(ItemProperty(items.unlocked[0], "Label"),
              QByteArray("string \"Kestrava Tahsilat şifre anahtarı\""));
    EXPECT_EQ(QByteArray::fromBase64(KeyringSecretText().trimmed()).size(), 32);

    ForgetSealingKey();
    const QByteArray second = ProtectSecret("ikinci şifre");
    EXPECT_EQ(KeyringKeyItems(), items);
    EXPECT_EQ(UnprotectSecret(first), std::optional<QByteArray>("ilk şifre"));
    EXPECT_EQ(UnprotectSecret(second), std::optional<QByteArray>("ikinci şifre"));
    // The key file is only for a session without a Secret Service.
    EXPECT_FALSE(KeyFolderExists());
}

TEST_F(UnlockedKeyring, ANewProcessFindsTheSameKey) {
    const QByteArray sealedHere = ProtectSecret("bu süreçten");
    const KeyItems items = KeyringKeyItems();

    const ProgramRun sealedThere = Probe("seal", "öteki süreçten");
    ASSERT_EQ(sealedThere.exitCode, 0) << sealedThere.err.constData();
    EXPECT_EQ(UnprotectSecret(QByteArray::fromBase64(sealedThere.out)),
              std::optional<QByteArray>("öteki süreçten"));
    const ProgramRun unsealedThere = Probe("unseal", sealedHere.toBase64());
    EXPECT_EQ(unsealedThere.exitCode, 0);
    EXPECT_EQ(unsealedThere.out, QByteArray("bu süreçten"));
    EXPECT_EQ(KeyringKeyItems(), items);
}

TEST_F(UnlockedKeyring, OfSeveralKeysEveryProcessUsesTheOldestAndAllStay) {
    // As if other processes had raced: two keys within one second (the lower object path counts
    // as the older), and a newer one.
    std::vector<std::pair<QString, QByteArray>> keys; // item, key
    for (int i = 0; i < 3; ++i) {
        if (i == 2)
            QThread::msleep(1100);
        const KeyItems before = KeyringKeyItems();
        const QByteArray key = RandomKey();
        StoreKeyringItem(key.toBase64());
        keys.emplace_back(NewItem(before), key);
        ASSERT_FALSE(keys.back().first.isEmpty());
    }
    const KeyItems all = KeyringKeyItems();
    const auto older = [](const auto& a, const auto& b) {
        return std::pair(Created(a.first), a.first) < std::pair(Created(b.first), b.first);
    };
    const QByteArray oldestKey = std::min_element(keys.begin(), keys.end(), older)->second;

    const QByteArray sealed = ProtectSecret("hangi anahtar");
    EXPECT_EQ(UnsealByHand(sealed, oldestKey, ThisUsersContext()),
              std::optional<QByteArray>("hangi anahtar"));
    const ProgramRun sealedThere = Probe("seal", "öteki süreç");
    ASSERT_EQ(sealedThere.exitCode, 0) << sealedThere.err.constData();
    EXPECT_EQ(UnsealByHand(QByteArray::fromBase64(sealedThere.out), oldestKey, ThisUsersContext()),
              std::optional<QByteArray>("öteki süreç"));
    EXPECT_EQ(KeyringKeyItems(), all);
}

TEST_F(UnlockedKeyring, ABrokenKeyIsReportedAndLeftAsItIs) {
    const QByteArray brokenSecrets[] = {
        "şifre değil",
        RandomKey().left(16).toBase64(),
        (RandomKey() + "x").toBase64(),
    };
    for (const QByteArray& broken : brokenSecrets) {
        SCOPED_TRACE(broken.constData());
        StartWithNoKey();
        StoreKeyringItem(broken);
        const KeyItems items = KeyringKeyItems();
        ASSERT_EQ(items.unlocked.size(), 1);
        const QByteArray modified = ItemProperty(items.unlocked[0], "Modified");

        EXPECT_TRUE(ProtectSecretError("x").contains("bozuk"));
        EXPECT_EQ(UnprotectSecret(WellFormedForeignBlob()), std::nullopt);
        EXPECT_EQ(KeyringKeyItems(), items);
        EXPECT_EQ(ItemProperty(items.unlocked[0], "Modified"), modified);
        EXPECT_EQ(KeyringSecretText(), broken);
    }
}

TEST(LockedKeyringWithoutKey, RefusesAndCreatesNoKey) {
    LockLoginCollection();

    EXPECT_EQ(ProtectSecretError("x"), LockedMessage);
    EXPECT_EQ(UnprotectSecret(WellFormedForeignBlob()), std::nullopt);
    const ProgramRun sealedThere = Probe("seal", "x");
    EXPECT_EQ(sealedThere.exitCode, 3);
    EXPECT_EQ(QString::fromUtf8(sealedThere.err.trimmed()), LockedMessage);
    EXPECT_EQ(KeyringKeyItems(), KeyItems{});
    EXPECT_FALSE(KeyFolderExists());
}

TEST(LockedKeyringWithKey, RefusesAndLeavesTheKeyAsItIs) {
    const QByteArray sealed = ProtectSecret("kilitten önce");
    const KeyItems before = KeyringKeyItems();
    ASSERT_EQ(before.unlocked.size(), 1);
    const QByteArray modified = ItemProperty(before.unlocked[0], "Modified");
    LockLoginCollection();
    ForgetSealingKey();

    EXPECT_EQ(ProtectSecretError("x"), LockedMessage);
    EXPECT_EQ(UnprotectSecret(sealed), std::nullopt);
    EXPECT_TRUE(LooksSealed(sealed));
    // Not taken for an older stored password: no password at all.
    EXPECT_EQ(RestorePassword(SixBitEncode(sealed)), QString());
    EXPECT_EQ(Probe("unseal", sealed.toBase64()).exitCode, 1);
    EXPECT_EQ(Probe("seal", "x").exitCode, 3);
    const KeyItems after = KeyringKeyItems();
    EXPECT_TRUE(after.unlocked.isEmpty());
    EXPECT_EQ(after.locked, before.unlocked);
    EXPECT_EQ(ItemProperty(before.unlocked[0], "Modified"), modified);
    EXPECT_FALSE(KeyFolderExists());
}

TEST(KeyringLockedAfterFirstUse, TheKeyFoundFirstServesTheWholeRun) {
    const QByteArray sealed = ProtectSecret("kilitten önce");
    LockLoginCollection();

    EXPECT_EQ(UnprotectSecret(sealed), std::optional<QByteArray>("kilitten önce"));
    EXPECT_EQ(UnprotectSecret(ProtectSecret("kilitten sonra")),
              std::optional<QByteArray>("kilitten sonra"));
    EXPECT_EQ(Probe("unseal", sealed.toBase64()).exitCode, 1);
}

TEST(KeyringWithoutDefaultCollection, RefusesAndCreatesNoKey) {
    DeleteLoginCollection();

    EXPECT_TRUE(ProtectSecretError("x").startsWith("Varsayılan anahtarlık yok"));
    EXPECT_EQ(UnprotectSecret(WellFormedForeignBlob()), std::nullopt);
    EXPECT_EQ(KeyringKeyItems(), KeyItems{});
    EXPECT_FALSE(KeyFolderExists());
}

// A session bus that can start gnome-keyring but has not: the keyring is used, not a key file.
// Started on a fresh home without a password, it has no default collection.
TEST(KeyringStartedOnDemand, IsUsedRatherThanAKeyFile) {
    const QStringList ownerOfSecrets = {"--session",
                                        "--print-reply",
                                        "--dest=org.freedesktop.DBus",
                                        "/",
                                        "org.freedesktop.DBus.NameHasOwner",
                                        "string:org.freedesktop.secrets"};
    ASSERT_TRUE(RunProgram("dbus-send", ownerOfSecrets).out.contains("boolean false"));

    EXPECT_TRUE(ProtectSecretError("x").startsWith("Varsayılan anahtarlık yok"));
    EXPECT_TRUE(RunProgram("dbus-send", ownerOfSecrets).out.contains("boolean true"));
    EXPECT_EQ(KeyringKeyItems(), KeyItems{});
    EXPECT_FALSE(KeyFolderExists());
}

// A keyring daemon that stops answering (SIGSTOP stands for a hung one): each look for the key
// gives up after the bound with the "did not answer" message, and works again once the daemon
// does, without a restart.
TEST(StoppedKeyring, EachLookForTheKeyEndsAfterTheBoundAsUnavailable) {
    const QByteArray sealed = ProtectSecret("durmadan önce");
    ForgetSealingKey();
    StoppedProcess daemon(SecretServicePid());
    ASSERT_TRUE(daemon.Stopped());

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ProtectSecretError("x"),
              "Anahtarlık 5 saniye içinde yanıt vermedi: şifre saklanamadı. Oturum anahtarlığını "
              "denetleyip yeniden deneyin.");
    const qint64 sealingMs = timer.restart();
    EXPECT_EQ(UnprotectSecret(sealed), std::nullopt);
    EXPECT_EQ(RestorePassword(SixBitEncode(sealed)), QString());
    const qint64 unsealingMs = timer.elapsed();
    // The bus's own timeout is 25 s a call; the bound is 5 s for all of them together.
    EXPECT_GE(sealingMs, 4900);
    EXPECT_LT(sealingMs, 8000);
    EXPECT_LT(unsealingMs, 2 * 8000);

    daemon.Continue();
    EXPECT_EQ(UnprotectSecret(sealed), std::optional<QByteArray>("durmadan önce"));
}

} // namespace

// The keyring module found first belongs to another version: the keyring is not used through it,
// and the key file does not stand in for it.
TEST(KeyringModuleOfAnotherVersion, SealingFailsWithTheReasonAndNoKeyIsMade) {
    RunProgram(QStringLiteral("secret-tool"), {"clear", "xdg:schema", KeySchemaName});
    ForgetSealingKey();
    const QString error = ProtectSecretError("şifre");
    EXPECT_TRUE(error.startsWith("Anahtarlık modülü yüklenemedi: şifre saklanamadı."))
        << error.toStdString();
    EXPECT_TRUE(error.contains("libkestrava-keyring.so bu programın sürümüne ait değil."))
        << error.toStdString();
    EXPECT_FALSE(KeyFolderExists());
    EXPECT_EQ(KeyringKeyItems(), KeyItems{});
    EXPECT_EQ(UnprotectSecret(WellFormedForeignBlob()), std::nullopt);
}
