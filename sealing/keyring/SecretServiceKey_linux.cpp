/*
 * Finds, reads and, on request, creates the sealing key in the Secret Service through libsecret,
 * with one CallBound shared by all the calls. The module's entry first calls FindSecretService,
 * and goes on to KeyringKey only when the service is reachable. KeyringKey reads, checks that the
 * default collection is open, stores a new key if asked, and reads again, so the caller's key
 * comes from the keyring and not from the fresh one made here. Failures become an Unavailable
 * answer with a text for the cashier.
 */
#include "sealing/keyring/SecretServiceKey_linux.h"

#include "base/SystemReason_linux.h"
#include "sealing/keyring/CashierTexts_linux.h"
#include "sealing/keyring/KeyringFolder_linux.h"

#include <sodium.h>

#include <cstring>

namespace sealing {

namespace {

constexpr char SecretServiceName[] = "org.freedesktop.secrets";
namespace texts = keyring::CashierTexts;

// Calls one method of the bus daemon itself. A null reply means failure, with the reason in
// `error`; a reply of another type than `replyType` also counts as a failure. A floating
// `arguments` is consumed by the call, so callers do not free it.
GVariantPtr AskBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                   const char* replyType, const CallBound& bound, GErrorPtr& error) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, bound.TimeoutMs(),
        bound.Cancellable(), &raw));
    error.reset(raw);
    return reply;
}

const SecretSchema* KeySchema() {
    // Static, so the pointer handed to libsecret stays valid, and built once. With
    // SECRET_SCHEMA_NONE a search matches the schema's name as well as the attributes, so changing
    // either would hide keys already stored.
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.kestrava.Tahsilat.SealingKey";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

GHashTablePtr KeyAttributes() {
    // The table has no free functions because both its key and its value are string literals.
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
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
    // Creation times may tie, so the object path, unique for each item, settles the order.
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

// Accepts only text that decodes to exactly KeySize bytes. No characters are ignored, so a space
// or line break makes it fail, and so does a longer key; a shorter one decodes but is caught by
// the length test. On failure `key` may be partly written, so only the returned value tells
// whether it can be used.
bool DecodeKey(SecretValue* value, unsigned char* key) {
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    size_t keyLength = 0;
    return sodium_base642bin(key, KeySize, text, length, nullptr, &keyLength, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           keyLength == KeySize;
}

// Searches locked items too, and never unlocks: a locked key is reported, not replaced.
KeyAnswer ReadKeyringKey(SecretService* service, unsigned char* key, const CallBound& bound) {
    GError* raw = nullptr;
    const GHashTablePtr attributes = KeyAttributes();
    // SECRET_SEARCH_ALL is needed for ChosenItem to compare duplicates; without it the search
    // returns a single match.
    const ItemListPtr items(secret_service_search_sync(
        service, KeySchema(), attributes.get(), SECRET_SEARCH_ALL, bound.Cancellable(), &raw));
    GErrorPtr error(raw);
    // An empty result is a null list, just as a failed search is, so the error must be looked at
    // before the list can mean Absent.
    if (error)
        return Unavailable(UnreachableKeyring(error.get()));
    SecretItem* item = ChosenItem(items.get());
    if (!item)
        return Absent();
    if (secret_item_get_locked(item))
        return Unavailable(texts::LockedKeyring);
    // The search did not ask for secrets, so the chosen item's secret is fetched here, after the
    // lock test.
    if (!secret_item_load_secret_sync(item, bound.Cancellable(), &raw)) {
        error.reset(raw);
        return Unavailable(UnreachableKeyring(error.get()));
    }
    const SecretValuePtr value(secret_item_get_secret(item));
    if (!value || !DecodeKey(value.get(), key))
        return Unavailable(texts::BrokenKeyringKey());
    return Found();
}

KeyAnswer StoreNewKeyringKey(SecretCollection* collection, const CallBound& bound) {
    KeyBuffer fresh;
    randombytes_buf(fresh.bytes, KeySize);
    // The encoded length counts the closing NUL: a 32-byte key gives 44 characters, so 45 bytes.
    // That NUL is what lets secret_value_new take -1 as the length below.
    char text[sodium_base64_ENCODED_LEN(KeySize, sodium_base64_VARIANT_ORIGINAL)];
    const WipeOnExit wipeText(text, sizeof text);
    sodium_bin2base64(text, sizeof text, fresh.bytes, KeySize, sodium_base64_VARIANT_ORIGINAL);
    const SecretValuePtr value(secret_value_new(text, -1, "text/plain"));

    GError* raw = nullptr;
    const GHashTablePtr attributes = KeyAttributes();
    // Without the replace flag an existing item with the same attributes is left alone. Two
    // processes storing at once therefore leave two items, and Earlier makes both choose the same
    // one.
    const GObjectPtr<SecretItem> item(
        secret_item_create_sync(collection, KeySchema(), attributes.get(), texts::KeyLabel,
                                value.get(), SECRET_ITEM_CREATE_NONE, bound.Cancellable(), &raw));
    const GErrorPtr error(raw);
    if (item)
        return Found();
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return Unavailable(texts::LockedKeyring);
    // A keyring that answered but could not store: most often its disk is full or read-only,
    // which its own error does not say.
    if (!OutOfTime(error.get())) {
        // Probed only after the store has failed, and not after a timeout, when the daemon's
        // silence is the reason to report. A refusal of 0 falls through to the keyring's own
        // message.
        const QByteArray folder = KeyringFolder();
        if (const int refusal = KeyringFolderRefusal(folder))
            return Unavailable(texts::KeyringFolderRefuses(
                QString::fromLocal8Bit(folder), QString::fromStdString(SystemReason(refusal))));
    }
    return Unavailable(UnreachableKeyring(error.get()));
}

} // namespace

QString UnreachableKeyring(const GError* error) {
    // The bound is in milliseconds and the text wants seconds: 5000 / 1000 gives 5.
    if (OutOfTime(error))
        return texts::KeyringTimedOut(int(SecretServiceBound.count() / 1000));
    return texts::UnreachableKeyring(QString::fromUtf8(error ? error->message : "?"));
}

SecretServiceReach FindSecretService(GObjectPtr<GDBusConnection>& bus, const CallBound& bound,
                                     GErrorPtr& error) {
    GError* raw = nullptr;
    bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, bound.Cancellable(), &raw));
    // Only frees the error: Absent carries no reason, and `error` is left for the bus calls below.
    GErrorPtr noBus(raw);
    if (!bus)
        return SecretServiceReach::Absent;

    // Asked first because a running service need not be activatable. The second question matters
    // only when nobody owns the name yet.
    const GVariantPtr owned = AskBus(bus.get(), "NameHasOwner",
                                     g_variant_new("(s)", SecretServiceName), "(b)", bound, error);
    if (!owned)
        return SecretServiceReach::Unknown;
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    if (hasOwner)
        return SecretServiceReach::Reachable;

    const GVariantPtr activatable =
        AskBus(bus.get(), "ListActivatableNames", nullptr, "(as)", bound, error);
    if (!activatable)
        return SecretServiceReach::Unknown;
    const GVariantPtr names(g_variant_get_child_value(activatable.get(), 0));
    gsize count = 0;
    // Only the array is freed; the strings in it belong to `names`, which is declared earlier and
    // so outlives the list.
    const std::unique_ptr<const gchar*, decltype(&g_free)> list(
        g_variant_get_strv(names.get(), &count), &g_free);
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(list.get()[i], SecretServiceName) == 0)
            return SecretServiceReach::Reachable;
    return SecretServiceReach::Absent;
}

KeyAnswer KeyringKey(bool create, unsigned char* key, const CallBound& bound) {
    GError* raw = nullptr;
    // The session is opened here because secrets can pass to or from the service only within one.
    const GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound.Cancellable(), &raw));
    GErrorPtr error(raw);
    if (!service)
        return Unavailable(UnreachableKeyring(error.get()));

    const KeyAnswer existing = ReadKeyringKey(service.get(), key, bound);
    // Found and Unavailable both end the look; only a clear Absent may lead to a new key.
    if (existing.status != KeyStatus::Absent)
        return existing;

    // No item found: a locked default collection may be hiding it.
    const GObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, bound.Cancellable(), &raw));
    // A missing default collection comes back as null without an error, so the error is tested
    // first to tell the two apart.
    error.reset(raw);
    if (error)
        return Unavailable(UnreachableKeyring(error.get()));
    if (!collection)
        return Unavailable(texts::NoDefaultKeyring);
    if (secret_collection_get_locked(collection.get()))
        return Unavailable(texts::LockedKeyring);
    // Placed after the lock test, so that even a look that may not create reports a locked keyring
    // rather than a missing key.
    if (!create)
        return Absent();

    const KeyAnswer stored = StoreNewKeyringKey(collection.get(), bound);
    if (stored.status != KeyStatus::Found)
        return stored;
    // Use what the keyring holds now: another process may have stored its key at the same time.
    const KeyAnswer readBack = ReadKeyringKey(service.get(), key, bound);
    // Absent straight after a successful store would tell the caller that there is no key, so it
    // is reported as a failure instead.
    if (readBack.status == KeyStatus::Absent)
        return Unavailable(UnreachableKeyring(nullptr));
    return readBack;
}

} // namespace sealing
