// Sealing and unsealing with the user's real key (kept in a private Secret Service), and the
// refusal of every blob that is not this user's, this machine's and this key's.
#include "sealing/DataProtection.h"
#include "tests/sealing/DataProtectionSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 41 bytes, which is also the size of a sealed empty text and so the least a valid blob can have.
constexpr qsizetype Overhead = 1 + 24 + 16; // version byte, nonce, tag

struct PlainCase {
    const char* name;
    QByteArray plain;
};

std::vector<PlainCase> PlainCases() {
    // Includes NUL and bytes above 127, which would show up any handling of the data as a C string
    // or as text.
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte.append(char(value));
    // 131 and 251 share no factor, so the pattern runs through 251 different values before it
    // repeats, and its period does not line up with blocks of 64 or 4096 bytes.
    QByteArray mebibyte(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < mebibyte.size(); ++i)
        mebibyte[i] = char((i * 131) % 251);
    return {
        {"empty", QByteArray()},
        {"one byte", QByteArray("a")},
        {"Turkish text", QByteArray("Kullanıcı şifresi: ğüşıöç İĞÜŞÖÇ")},
        {"every byte value", everyByte},
        {"one mebibyte", mebibyte},
    };
}

// The user's key as the keyring holds it, read with the standard tool.
QByteArray KeyringKey() {
    // Has to come first: on a fresh keyring the key exists only after something has been sealed,
    // and the lookup would find nothing.
    ProtectSecret("makes sure the key exists");
    const ProgramRun lookup =
        RunProgram(QStringLiteral("secret-tool"),
                   {"lookup", "xdg:schema", KeySchemaName, "purpose", "sealing-key"});
    EXPECT_EQ(lookup.exitCode, 0) << lookup.err.constData();
    // The keyring holds the key as base64 text, so it is decoded to the raw bytes that libsodium
    // needs.
    return QByteArray::fromBase64(lookup.out.trimmed());
}

TEST(Sealing, RoundTripsEveryKindOfInput) {
    for (const PlainCase& item : PlainCases()) {
        SCOPED_TRACE(item.name);
        const QByteArray sealed = ProtectSecret(item.plain);
        EXPECT_EQ(sealed.size(), item.plain.size() + Overhead);
        EXPECT_EQ(sealed.at(0), '\x01');
        // An empty array is contained in every other, and a single byte can turn up by chance, so
        // the check means something only for longer inputs.
        if (item.plain.size() > 1) {
            EXPECT_FALSE(sealed.contains(item.plain));
        }
        EXPECT_EQ(UnprotectSecret(sealed), std::optional<QByteArray>(item.plain));
    }
}

TEST(Sealing, SealsTheSameInputDifferentlyEachTime) {
    const QByteArray first = ProtectSecret("aynı şifre");
    const QByteArray second = ProtectSecret("aynı şifre");
    // Bytes 1 to 24 are the nonce; comparing them alone shows that the difference starts there and
    // not just in the ciphertext.
    EXPECT_NE(first.mid(1, 24), second.mid(1, 24));
    EXPECT_NE(first, second);
    EXPECT_EQ(UnprotectSecret(first), UnprotectSecret(second));
}

TEST(Sealing, SealsWithTheKeyringKeyAndTheDocumentedContext) {
    const QByteArray key = KeyringKey();
    // UnsealByHand passes the key on without checking its size, so a shorter one must stop the
    // test here.
    ASSERT_EQ(key.size(), 32);
    const QByteArray plain("Kullanıcı şifresi");
    // Sealed by the program and opened by hand; the acceptance test below goes the other way.
    EXPECT_EQ(UnsealByHand(ProtectSecret(plain), key, ThisUsersContext()),
              std::optional<QByteArray>(plain));
}

TEST(Unsealing, RefusesDamagedBlobs) {
    const QByteArray good = ProtectSecret("gizli şifre");
    // The undamaged blob must open first, or every refusal below would prove nothing.
    ASSERT_TRUE(UnprotectSecret(good));

    std::vector<std::pair<std::string, QByteArray>> damaged;
    for (const char version : {'\x00', '\x02', '\x7f', '\xff'}) {
        QByteArray blob = good;
        blob[0] = version;
        // Converted through uchar so that '\xff' is named 255 and not -1 where char is signed.
        damaged.emplace_back("version byte " + std::to_string(int(uchar(version))), blob);
    }
    for (qsizetype length = 0; length < good.size(); ++length)
        damaged.emplace_back("cut to " + std::to_string(length) + " bytes", good.left(length));
    // The longest of these has 40 zero bytes after the version byte, 41 in all, so it has a valid
    // length and only the tag check can refuse it.
    for (qsizetype length = 0; length < Overhead; ++length)
        damaged.emplace_back("version byte and " + std::to_string(length) + " zero bytes",
                             QByteArray(1, '\x01') + QByteArray(length, '\0'));
    damaged.emplace_back("one byte added", good + '\0');
    // Starts at 1 because byte 0 was covered by the version cases. Each remaining bit is flipped
    // alone: the 12 bytes of UTF-8 text give a blob of 53 bytes and so 52 * 8 = 416 damaged
    // copies.
    for (qsizetype at = 1; at < good.size(); ++at) {
        const char* part = at < 25 ? "nonce" : at < good.size() - 16 ? "ciphertext" : "tag";
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray blob = good;
            blob[at] = char(blob[at] ^ (1 << bit));
            damaged.emplace_back(std::string(part) + " byte " + std::to_string(at) + " bit " +
                                     std::to_string(bit),
                                 blob);
        }
    }
    damaged.emplace_back("older stored form", QByteArray("gizli sifre"));

    for (const auto& [name, blob] : damaged)
        EXPECT_EQ(UnprotectSecret(blob), std::nullopt) << name;
}

TEST(Unsealing, AcceptsOnlyThisUsersMachinesAndKeysBlobs) {
    const QByteArray key = KeyringKey();
    ASSERT_EQ(key.size(), 32);
    const QByteArray machine = DocumentedMachineId();
    // Picks the other constant if this machine happens to have the first as its id, so the two
    // always differ.
    const QByteArray otherMachine = machine == "0123456789abcdef0123456789abcdef"
                                        ? "fedcba9876543210fedcba9876543210"
                                        : "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray context;
        bool accepted;
    };
    // Each refused row changes the key or the context and leaves the other right, so a refusal
    // points to that one part.
    const Case cases[] = {
        {"this user, machine and key", key, ThisUsersContext(), true},
        {"another key", RandomKey(), ThisUsersContext(), false},
        {"another user", key, DocumentedContext(getuid() + 1, machine), false},
        {"another machine", key, DocumentedContext(getuid(), otherMachine), false},
        // Accepted only on a machine that has no id either.
        {"no machine id", key, DocumentedContext(getuid(), QByteArray()), machine.isEmpty()},
        {"another format's context", key,
         ThisUsersContext().replace("kestrava-tahsilat/1", "kestrava-tahsilat/2"), false},
        {"no context", key, QByteArray(), false},
    };
    const QByteArray plain("Kullanıcı şifresi");
    for (const Case& item : cases) {
        // The blobs are well formed and carry a valid tag for their own key and context; only a
        // mismatch with the program's own can make it refuse them.
        const std::optional<QByteArray> unsealed =
            UnprotectSecret(SealByHand(plain, item.key, item.context));
        EXPECT_EQ(unsealed, item.accepted ? std::optional<QByteArray>(plain) : std::nullopt)
            << item.name;
    }
}

TEST(Unsealing, RecognisesItsOwnFormWithoutTheKey) {
    // The answer depends on the first byte and the length, not on whether the blob opens: 1 + 40
    // bytes of filler look sealed, 1 + 39 do not. The empty text sealed for another user sits
    // exactly on that limit of 41 bytes.
    const struct {
        const char* name;
        QByteArray stored;
        bool looksSealed;
    } cases[] = {
        {"sealed here", ProtectSecret("gizli"), true},
        {"sealed under another key", SealByHand("gizli", RandomKey(), ThisUsersContext()), true},
        {"sealed for another user",
         SealByHand("", RandomKey(), DocumentedContext(getuid() + 1, "")), true},
        {"version byte and 40 more bytes", QByteArray(1, '\x01') + QByteArray(40, 'x'), true},
        {"version byte and 39 more bytes", QByteArray(1, '\x01') + QByteArray(39, 'x'), false},
        {"another version byte", QByteArray(1, '\x02') + QByteArray(60, 'x'), false},
        {"an older stored password", QByteArray("gizli sifre"), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksSealed(c.stored), c.looksSealed) << c.name;
}

} // namespace
