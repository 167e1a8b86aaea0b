// Linux backend of the data-protection service.
//
// Sealed blob: 0x01 || 24-byte random nonce || XChaCha20-Poly1305 ciphertext and 16-byte tag
// (libsodium's crypto_aead_xchacha20poly1305_ietf). The associated data binds the blob to the user
// and the machine: "kestrava-tahsilat/1" NUL <getuid() in decimal> NUL <machine id>, where the
// machine id is the first line of /etc/machine-id, else of /var/lib/dbus/machine-id, else empty.
//
// The key: 32 random bytes per user, in one of two stores.
// - The Secret Service, whenever the session bus has org.freedesktop.secrets or can start it: an
//   item of the schema "org.kestrava.Tahsilat.SealingKey" (purpose = sealing-key) whose secret is
//   the key in base64. If several exist, the oldest (then the lowest object path) is the key. A
//   locked item or a locked default collection means "no key now", never "no key": nothing is
//   created, nothing is unlocked, nothing prompts.
// - Only when no Secret Service can be reached at all (no session bus, or nothing owns or can
//   start org.freedesktop.secrets): $XDG_DATA_HOME (default ~/.local/share)/kestrava-tahsilat/
//   sealing.key, the 32 raw bytes, mode 0600 in a 0700 folder. A key file that is not a plain
//   file of this user's alone, or is not 32 bytes, is neither used nor replaced.
// Only ProtectSecret creates a key. Once a key is found it is kept, in locked memory, for the rest
// of the run: later changes to the store (locking, removal) do not affect the running program.
// Without a key, each call asks the store again, so unlocking the keyring needs no restart.

#include <libsecret/secret.h> // before Qt, whose `signals` macro breaks GIO's headers

#include "platform/DataProtection.h"
#include "platform/DataProtectionTesting.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr unsigned char BlobVersion = 0x01;
constexpr size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t HeaderSize = 1 + NonceSize;
constexpr qsizetype MinSealedSize = HeaderSize + TagSize;

constexpr char SecretServiceName[] = "org.freedesktop.secrets";
constexpr char KeyLabel[] = "Kestrava Tahsilat şifre anahtarı";
constexpr char KeyFolderName[] = "kestrava-tahsilat";
constexpr char KeyFileName[] = "sealing.key";

// --- Messages -----------------------------------------------------------------------------

QString LockedKeyring() {
    return QStringLiteral(
        "Anahtarlık kilitli: şifre saklanamadı. Oturum anahtarlığını açıp yeniden deneyin.");
}

QString NoDefaultKeyring() {
    return QStringLiteral("Varsayılan anahtarlık yok: şifre saklanamadı. Oturum anahtarlığını "
                          "oluşturup yeniden deneyin.");
}

QString UnreachableKeyring(const GError* error) {
    return QStringLiteral("Anahtarlığa ulaşılamadı, şifre saklanamadı: %1")
        .arg(QString::fromUtf8(error ? error->message : "?"));
}

QString BrokenKeyringKey() {
    return QStringLiteral("Anahtarlıktaki \"%1\" kaydı bozuk: şifre saklanamadı.")
        .arg(QString::fromUtf8(KeyLabel));
}

QString UnusableKeyFile(const QByteArray& path) {
    return QStringLiteral("Şifre anahtarı dosyası kullanılamıyor: %1. Dosya yalnızca size ait, "
                          "yalnızca sizin okuyabileceğiniz (0600) ve 32 bayt olmalı.")
        .arg(QString::fromLocal8Bit(path));
}

QString KeyFileNotCreated(const QByteArray& path, int error) {
    return QStringLiteral("Şifre anahtarı dosyası oluşturulamadı: %1 (%2)")
        .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(error)));
}

// --- Sealing ------------------------------------------------------------------------------

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

bool LooksSealed(const QByteArray& sealed) {
    return sealed.size() >= MinSealedSize && Bytes(sealed)[0] == BlobVersion;
}

QByteArray Seal(const QByteArray& plain, const unsigned char* key,
                const QByteArray& associatedData) {
    QByteArray sealed(MinSealedSize + plain.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = BlobVersion;
    unsigned char* nonce = out + 1;
    randombytes_buf(nonce, NonceSize);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + HeaderSize, &sealedLength, Bytes(plain),
                                               plain.size(), Bytes(associatedData),
                                               associatedData.size(), nullptr, nonce, key);
    return sealed;
}

std::optional<QByteArray> Unseal(const QByteArray& sealed, const unsigned char* key,
                                 const QByteArray& associatedData) {
    if (!LooksSealed(sealed))
        return std::nullopt;
    QByteArray plain(sealed.size() - MinSealedSize, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const unsigned char* in = Bytes(sealed);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, in + HeaderSize,
            sealed.size() - HeaderSize, Bytes(associatedData), associatedData.size(), in + 1,
            key) != 0) {
        sodium_memzero(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

QByteArray MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.readLine(4096).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QByteArray AssociatedData() {
    return QByteArray("kestrava-tahsilat/1") + '\0' + QByteArray::number(getuid()) + '\0' +
           MachineId();
}

// --- Key answers --------------------------------------------------------------------------

// A key on the stack, wiped when it goes.
struct TKeyBuffer {
    unsigned char bytes[KeySize];
    TKeyBuffer() = default;
    TKeyBuffer(const TKeyBuffer&) = delete;
    TKeyBuffer& operator=(const TKeyBuffer&) = delete;
    ~TKeyBuffer() { sodium_memzero(bytes, sizeof bytes); }
};

enum class TKeyStatus { Found, Absent, Unavailable };

// What a store answered. The key itself goes into the caller's buffer.
struct TKeyAnswer {
    TKeyStatus status;
    QString reason; // for Unavailable: a message a person can act on
};

TKeyAnswer Found() {
    return {TKeyStatus::Found, {}};
}
TKeyAnswer Absent() {
    return {TKeyStatus::Absent, {}};
}
TKeyAnswer Unavailable(const QString& reason) {
    return {TKeyStatus::Unavailable, reason};
}

// --- The Secret Service -------------------------------------------------------------------

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TGVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using TGVariant = std::unique_ptr<GVariant, TGVariantUnref>;

struct TGHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using TGHashTable = std::unique_ptr<GHashTable, TGHashTableUnref>;

struct TSecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using TSecretValue = std::unique_ptr<SecretValue, TSecretValueUnref>;

struct TItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using TItemList = std::unique_ptr<GList, TItemListFree>;

enum class TSecretServiceReach { Reachable, Absent, Unknown };

TGVariant AskBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                 const char* replyType, TGError& error) {
    GError* raw = nullptr;
    TGVariant reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    error.reset(raw);
    return reply;
}

// Whether the session bus has a Secret Service or can start one. The bus is asked directly, so
// that a failing keyring is never mistaken for an absent one. The caller keeps the connection
// while it talks to the service: libsecret then shares it instead of connecting again.
TSecretServiceReach FindSecretService(TGObject<GDBusConnection>& bus, TGError& error) {
    GError* raw = nullptr;
    bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    TGError noBus(raw);
    if (!bus)
        return TSecretServiceReach::Absent;

    const TGVariant owned =
        AskBus(bus.get(), "NameHasOwner", g_variant_new("(s)", SecretServiceName), "(b)", error);
    if (!owned)
        return TSecretServiceReach::Unknown;
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    if (hasOwner)
        return TSecretServiceReach::Reachable;

    const TGVariant activatable = AskBus(bus.get(), "ListActivatableNames", nullptr, "(as)", error);
    if (!activatable)
        return TSecretServiceReach::Unknown;
    const TGVariant names(g_variant_get_child_value(activatable.get(), 0));
    gsize count = 0;
    const std::unique_ptr<const gchar*, decltype(&g_free)> list(
        g_variant_get_strv(names.get(), &count), &g_free);
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(list.get()[i], SecretServiceName) == 0)
            return TSecretServiceReach::Reachable;
    return TSecretServiceReach::Absent;
}

const SecretSchema* KeySchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.kestrava.Tahsilat.SealingKey";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

TGHashTable KeyAttributes() {
    TGHashTable attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("purpose"),
                        const_cast<char*>("sealing-key"));
    return attributes;
}

// Every process picks the same item when several exist (two processes created one each).
bool Earlier(SecretItem* a, SecretItem* b) {
    const guint64 createdA = secret_item_get_created(a);
    const guint64 createdB = secret_item_get_created(b);
    if (createdA != createdB)
        return createdA < createdB;
    return std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a)),
                       g_dbus_proxy_get_object_path(G_DBUS_PROXY(b))) < 0;
}

SecretItem* ChosenItem(GList* items) {
    SecretItem* chosen = nullptr;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (!chosen || Earlier(item, chosen))
            chosen = item;
    }
    return chosen;
}

bool DecodeKey(SecretValue* value, unsigned char* key) {
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    size_t keyLength = 0;
    return sodium_base642bin(key, KeySize, text, length, nullptr, &keyLength, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           keyLength == KeySize;
}

// Searches locked items too, and never unlocks: a locked key is reported, not replaced.
TKeyAnswer ReadKeyringKey(SecretService* service, unsigned char* key) {
    GError* raw = nullptr;
    const TGHashTable attributes = KeyAttributes();
    const TItemList items(secret_service_search_sync(service, KeySchema(), attributes.get(),
                                                     SECRET_SEARCH_ALL, nullptr, &raw));
    TGError error(raw);
    if (error)
        return Unavailable(UnreachableKeyring(error.get()));
    SecretItem* item = ChosenItem(items.get());
    if (!item)
        return Absent();
    if (secret_item_get_locked(item))
        return Unavailable(LockedKeyring());
    if (!secret_item_load_secret_sync(item, nullptr, &raw)) {
        error.reset(raw);
        return Unavailable(UnreachableKeyring(error.get()));
    }
    const TSecretValue value(secret_item_get_secret(item));
    if (!value || !DecodeKey(value.get(), key))
        return Unavailable(BrokenKeyringKey());
    return Found();
}

TKeyAnswer StoreNewKeyringKey(SecretCollection* collection) {
    TKeyBuffer fresh;
    randombytes_buf(fresh.bytes, KeySize);
    char text[sodium_base64_ENCODED_LEN(KeySize, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, fresh.bytes, KeySize, sodium_base64_VARIANT_ORIGINAL);
    const TSecretValue value(secret_value_new(text, -1, "text/plain"));
    sodium_memzero(text, sizeof text);

    GError* raw = nullptr;
    const TGHashTable attributes = KeyAttributes();
    const TGObject<SecretItem> item(
        secret_item_create_sync(collection, KeySchema(), attributes.get(), KeyLabel, value.get(),
                                SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    const TGError error(raw);
    if (item)
        return Found();
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return Unavailable(LockedKeyring());
    return Unavailable(UnreachableKeyring(error.get()));
}

TKeyAnswer KeyringKey(bool create, unsigned char* key) {
    GError* raw = nullptr;
    const TGObject<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    TGError error(raw);
    if (!service)
        return Unavailable(UnreachableKeyring(error.get()));

    const TKeyAnswer existing = ReadKeyringKey(service.get(), key);
    if (existing.status != TKeyStatus::Absent)
        return existing;

    // No item found: a locked default collection may be hiding it.
    const TGObject<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (error)
        return Unavailable(UnreachableKeyring(error.get()));
    if (!collection)
        return Unavailable(NoDefaultKeyring());
    if (secret_collection_get_locked(collection.get()))
        return Unavailable(LockedKeyring());
    if (!create)
        return Absent();

    const TKeyAnswer stored = StoreNewKeyringKey(collection.get());
    if (stored.status != TKeyStatus::Found)
        return stored;
    // Use what the keyring holds now: another process may have stored its key at the same time.
    const TKeyAnswer readBack = ReadKeyringKey(service.get(), key);
    if (readBack.status == TKeyStatus::Absent)
        return Unavailable(UnreachableKeyring(nullptr));
    return readBack;
}

// --- The key file -------------------------------------------------------------------------

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

QByteArray DataHome() {
    const QByteArray configured = qgetenv("XDG_DATA_HOME");
    if (configured.startsWith('/'))
        return configured;
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        const passwd* user = getpwuid(geteuid());
        home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
    }
    return home.startsWith('/') ? home + "/.local/share" : QByteArray();
}

// Opens the key folder; a link, or a folder of another user's, is not used (errno EPERM).
TFd OpenKeyFolder(const QByteArray& folder) {
    TFd fd(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() >= 0 && (fstat(fd.get(), &status) != 0 || status.st_uid != geteuid())) {
        errno = EPERM;
        return TFd(-1);
    }
    return fd;
}

TKeyAnswer ReadKeyFile(const QByteArray& folder, unsigned char* key) {
    const QByteArray path = folder + '/' + KeyFileName;
    const TFd folderFd = OpenKeyFolder(folder);
    if (folderFd.get() < 0)
        return errno == ENOENT ? Absent() : Unavailable(UnusableKeyFile(folder));
    // Non-blocking, so that a FIFO in its place cannot hang the program.
    const TFd fd(
        openat(folderFd.get(), KeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? Absent() : Unavailable(UnusableKeyFile(path));
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0 || status.st_size != static_cast<off_t>(KeySize))
        return Unavailable(UnusableKeyFile(path));
    size_t done = 0;
    while (done < KeySize) {
        const ssize_t got = read(fd.get(), key + done, KeySize - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Unavailable(UnusableKeyFile(path));
        done += static_cast<size_t>(got);
    }
    return Found();
}

// Creates each missing folder of `path` with mode 0700, as the XDG base directory rules ask.
bool MakeFolders(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
        if (mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const unsigned char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// The key is written whole under a temporary name and then linked to its name, which never
// replaces an existing file: a reader sees no key or the whole key.
TKeyAnswer CreateKeyFile(const QByteArray& folder) {
    const QByteArray path = folder + '/' + KeyFileName;
    const qsizetype parentEnd = folder.lastIndexOf('/');
    if (!MakeFolders(folder.left(parentEnd)))
        return Unavailable(KeyFileNotCreated(folder.left(parentEnd), errno));
    const bool madeFolder = mkdir(folder.constData(), 0700) == 0;
    if (!madeFolder && errno != EEXIST)
        return Unavailable(KeyFileNotCreated(folder, errno));
    const TFd folderFd = OpenKeyFolder(folder);
    if (folderFd.get() < 0)
        return Unavailable(UnusableKeyFile(folder));
    if (madeFolder && fchmod(folderFd.get(), 0700) != 0)
        return Unavailable(KeyFileNotCreated(folder, errno));

    unsigned char suffix[6];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray temporary =
        QByteArray(KeyFileName) + ".new-" +
        QByteArray::fromRawData(reinterpret_cast<char*>(suffix), sizeof suffix).toHex();
    TKeyBuffer fresh;
    randombytes_buf(fresh.bytes, KeySize);
    {
        const TFd fd(openat(folderFd.get(), temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return Unavailable(KeyFileNotCreated(path, errno));
        // The umask may have taken away the owner's own bits.
        if (fchmod(fd.get(), 0600) != 0 || !WriteAll(fd.get(), fresh.bytes, KeySize) ||
            fsync(fd.get()) != 0) {
            const int failure = errno;
            unlinkat(folderFd.get(), temporary.constData(), 0);
            return Unavailable(KeyFileNotCreated(path, failure));
        }
    }
    const bool linked =
        linkat(folderFd.get(), temporary.constData(), folderFd.get(), KeyFileName, 0) == 0;
    const int failure = errno;
    unlinkat(folderFd.get(), temporary.constData(), 0);
    // Another process may have made its key first; that one then stands.
    if (!linked && failure != EEXIST)
        return Unavailable(KeyFileNotCreated(path, failure));
    return Found();
}

TKeyAnswer FileKey(bool create, unsigned char* key) {
    const QByteArray dataHome = DataHome();
    if (dataHome.isEmpty())
        return Unavailable(KeyFileNotCreated("$XDG_DATA_HOME", ENOENT));
    const QByteArray folder = dataHome + '/' + KeyFolderName;
    const TKeyAnswer existing = ReadKeyFile(folder, key);
    if (existing.status != TKeyStatus::Absent || !create)
        return existing;
    const TKeyAnswer created = CreateKeyFile(folder);
    if (created.status != TKeyStatus::Found)
        return created;
    const TKeyAnswer readBack = ReadKeyFile(folder, key);
    if (readBack.status == TKeyStatus::Absent)
        return Unavailable(KeyFileNotCreated(folder + '/' + KeyFileName, ENOENT));
    return readBack;
}

// --- The key for this run -----------------------------------------------------------------

struct TKeyCache {
    std::mutex mutex;
    unsigned char* key = nullptr; // guarded, locked memory from sodium_malloc
    bool valid = false;
    ~TKeyCache() {
        if (key)
            sodium_free(key); // wipes it
    }
};

TKeyCache& KeyCache() {
    static TKeyCache cache;
    return cache;
}

// The user's key, from the cache or from its store; `create` makes one when the store is open
// and holds none. Call with the cache's mutex held.
const unsigned char* SealingKey(bool create, QString& reason) {
    TKeyCache& cache = KeyCache();
    if (cache.valid)
        return cache.key;
    if (!cache.key)
        cache.key = static_cast<unsigned char*>(sodium_malloc(KeySize));
    if (!cache.key) {
        reason = QStringLiteral("Şifre anahtarı için bellek ayrılamadı.");
        return nullptr;
    }

    TGError error;
    TGObject<GDBusConnection> bus;
    TKeyAnswer answer = Absent();
    switch (FindSecretService(bus, error)) {
    case TSecretServiceReach::Reachable:
        answer = KeyringKey(create, cache.key);
        break;
    case TSecretServiceReach::Absent:
        answer = FileKey(create, cache.key);
        break;
    case TSecretServiceReach::Unknown:
        answer = Unavailable(UnreachableKeyring(error.get()));
        break;
    }
    if (answer.status != TKeyStatus::Found) {
        sodium_memzero(cache.key, KeySize);
        reason = answer.status == TKeyStatus::Absent ? QString() : answer.reason;
        return nullptr;
    }
    cache.valid = true;
    return cache.key;
}

} // namespace

QByteArray ProtectSecret(const QByteArray& plain) {
    if (!SodiumReady())
        throw ERuntimeError(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
    TKeyCache& cache = KeyCache();
    const std::lock_guard lock(cache.mutex);
    QString reason;
    const unsigned char* key = SealingKey(true, reason);
    if (!key)
        throw ERuntimeError(reason.isEmpty() ? QStringLiteral("Şifre anahtarı bulunamadı.")
                                             : reason);
    return Seal(plain, key, AssociatedData());
}

std::optional<QByteArray> UnprotectSecret(const QByteArray& sealed) {
    // Refused before any keyring round trip: most refused values are simply not ours.
    if (!LooksSealed(sealed) || !SodiumReady())
        return std::nullopt;
    TKeyCache& cache = KeyCache();
    const std::lock_guard lock(cache.mutex);
    QString reason;
    const unsigned char* key = SealingKey(false, reason);
    if (!key)
        return std::nullopt;
    return Unseal(sealed, key, AssociatedData());
}

void ForgetSealingKey() {
    TKeyCache& cache = KeyCache();
    const std::lock_guard lock(cache.mutex);
    if (cache.key)
        sodium_memzero(cache.key, KeySize);
    cache.valid = false;
}
