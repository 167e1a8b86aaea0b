#pragma once
// Owning pointers for the GLib and libsecret objects the Secret Service store uses.
#include <libsecret/secret.h> // before Qt, whose `signals` macro breaks GIO's headers

#include <memory>

namespace sealing {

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

} // namespace sealing
