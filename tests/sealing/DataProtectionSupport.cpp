/*
 * Gives the sealing tests a second way to make and open blobs and to look into the keyring.
 * DocumentedMachineId feeds DocumentedContext through ThisUsersContext, and the result goes into
 * SealByHand or UnsealByHand together with a key. RunProgram lies under the calls to dbus-send and
 * the probe, while StoreKeyringItem talks to the Secret Service through libsecret. Many helpers
 * report trouble as GoogleTest failures, so they belong inside a running test; such a failure ends
 * at most the helper, and the caller goes on.
 */
#include <libsecret/secret.h> // before Qt, whose `signals` macro breaks GIO's headers

#include "tests/sealing/DataProtectionSupport.h"

#include "base/RuntimeError.h"
#include "sealing/DataProtection.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

namespace {

// The pointer is good only while the array lives and is not changed.
const unsigned char* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

constexpr qsizetype NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Asking for a reply makes dbus-send wait and exit with an error when the call fails. Its 10 s
// limit is shorter than the 30 s of RunProgram, so a silent service ends with a message in err and
// not with a killed process.
ProgramRun AskSecretService(const QStringList& arguments) {
    return RunProgram(QStringLiteral("dbus-send"),
                      QStringList{"--session", "--print-reply", "--reply-timeout=10000",
                                  "--dest=org.freedesktop.secrets"} +
                          arguments);
}

// ASSERT_EQ returns from this function alone; a caller that must not continue has to check for
// itself.
void ExpectRan(const ProgramRun& run, const char* what) {
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err.constData();
}

} // namespace

QByteArray DocumentedContext(uid_t uid, const QByteArray& machineId) {
    // The NULs are added as single characters because a literal would end at the first one. They
    // keep the fields apart: user 1 with machine "23" and user 12 with machine "3" would otherwise
    // give the same bytes.
    return QByteArray("kestrava-tahsilat/1") + '\0' + QByteArray::number(uid) + '\0' + machineId;
}

QByteArray DocumentedMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // The line break must go, or the context would differ by a byte and no blob would
            // open. An empty first line counts like a missing file and leads to the next path.
            const QByteArray id = file.readLine().trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

QByteArray ThisUsersContext() {
    return DocumentedContext(getuid(), DocumentedMachineId());
}

QByteArray RandomKey() {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    EXPECT_GE(sodium_init(), 0);
    QByteArray key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    return key;
}

QByteArray SealByHand(const QByteArray& plain, const QByteArray& key, const QByteArray& context) {
    EXPECT_GE(sodium_init(), 0);
    // A new random nonce for each call, so sealing the same input twice gives different blobs.
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    randombytes_buf(nonce.data(), nonce.size());
    // The tag is appended to the ciphertext, so the buffer needs 16 bytes more than the plain
    // text. The key must hold 32 bytes, as libsodium reads that many whatever the array's size.
    QByteArray cipher(plain.size() + TagSize, Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(cipher.data()),
                                               &length, Bytes(plain), plain.size(), Bytes(context),
                                               context.size(), nullptr, Bytes(nonce), Bytes(key));
    return QByteArray(1, '\x01') + nonce + cipher;
}

std::optional<QByteArray> UnsealByHand(const QByteArray& sealed, const QByteArray& key,
                                       const QByteArray& context) {
    EXPECT_GE(sodium_init(), 0);
    // The shortest blob is 1 + 24 + 16 = 41 bytes, an empty plain text. The check also keeps the
    // sizes computed below from going negative.
    if (sealed.size() < 1 + NonceSize + TagSize || sealed[0] != '\x01')
        return std::nullopt;
    QByteArray plain(sealed.size() - 1 - NonceSize - TagSize, Qt::Uninitialized);
    unsigned long long length = 0;
    // A result other than 0 means the tag did not match. Damage, a wrong key and a wrong context
    // all end here and cannot be told apart.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
            Bytes(sealed) + 1 + NonceSize, sealed.size() - 1 - NonceSize, Bytes(context),
            context.size(), Bytes(sealed) + 1, Bytes(key)) != 0)
        return std::nullopt;
    return plain;
}

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    // Starts with exit code -1, which the early returns below hand back unchanged with empty
    // output.
    ProgramRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Signals the end of input; a program that reads to the end, like the probe, would otherwise
    // wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() has no meaning, so -1 stands for that as well.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ProgramRun Probe(const QString& mode, const QByteArray& input) {
    return RunProgram(QStringLiteral(DATA_PROTECTION_PROBE), {mode}, input);
}

KeyItems KeyringKeyItems() {
    const ProgramRun run =
        AskSecretService({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
                          QStringLiteral("dict:string:string:xdg:schema,%1")
                              .arg(QString::fromLatin1(KeySchemaName))});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // The reply is two arrays of object paths: the unlocked items, then the locked ones.
    KeyItems items;
    // Counts the arrays opened so far: paths seen while it is 1 are unlocked, later ones locked.
    // An empty first array still counts, so locked items keep their place.
    int array = 0;
    for (const QByteArray& line : run.out.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("array ["))
            ++array;
        else if (text.startsWith("object path \"")) {
            // The 13 skipped characters are `object path "`, and chopped(1) drops the closing
            // quote.
            const QString path = QString::fromUtf8(text.mid(13).chopped(1));
            (array == 1 ? items.unlocked : items.locked).append(path);
        }
    }
    return items;
}

QByteArray ItemProperty(const QString& itemPath, const QString& property) {
    const ProgramRun run = AskSecretService({itemPath, "org.freedesktop.DBus.Properties.Get",
                                             "string:org.freedesktop.Secret.Item",
                                             QStringLiteral("string:") + property});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Takes what follows the word "variant", 7 letters long, and folds its spacing, so a number
    // prints as "uint64 5". A reply without the word gives an empty array.
    const qsizetype value = run.out.indexOf("variant");
    return value < 0 ? QByteArray() : run.out.mid(value + 7).simplified();
}

void StoreKeyringItem(const QByteArray& secretText) {
    // secret-tool replaces an item with the same attributes; two processes that race each create
    // one, as this does.
    const SecretSchema schema = [] {
        // Zeroed first because libsecret reads the attributes up to the first one without a name.
        SecretSchema made{};
        made.name = KeySchemaName;
        made.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection) << (error ? error->message : "no default collection");
    // Made without free functions, since its keys and values are string literals; this is also why
    // the const_casts below do no harm.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>("sealing-key"));
    SecretValue* value = secret_value_new(secretText.constData(), secretText.size(), "text/plain");
    SecretItem* item =
        secret_item_create_sync(collection, &schema, attributes, "Kestrava Tahsilat şifre anahtarı",
                                value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
    // EXPECT and not ASSERT, so that the references below are released even when the item was not
    // created.
    EXPECT_TRUE(item) << (error ? error->message : "");
    if (item)
        g_object_unref(item);
    if (error)
        g_error_free(error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    g_object_unref(service);
}

void LockLoginCollection() {
    ExpectRan(AskSecretService({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                "array:objpath:/org/freedesktop/secrets/collection/login"}),
              "Lock");
}

void DeleteLoginCollection() {
    ExpectRan(AskSecretService({"/org/freedesktop/secrets/collection/login",
                                "org.freedesktop.Secret.Collection.Delete"}),
              "Delete");
}

QString ProtectSecretError(const QByteArray& plain) {
    try {
        ProtectSecret(plain);
    } catch (const ERuntimeError& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

pid_t SecretServicePid() {
    // Asks the bus itself and not the service. When nobody owns the name the call fails, and the
    // exit code turns that into 0.
    const ProgramRun run = RunProgram(
        QStringLiteral("dbus-send"),
        {"--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"});
    // The literal reply ends with the number, as in "uint32 1234", so the last word is the process
    // id.
    const QList<QByteArray> words = run.out.simplified().split(' ');
    return run.exitCode == 0 && !words.isEmpty() ? pid_t(words.last().toLong()) : 0;
}
