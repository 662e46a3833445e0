/*
 * Keeps secrets in the desktop keyring through libsecret's blocking calls, each item found by its
 * service and account. Every operation connects through connectService() anew, and no state is
 * kept between calls. Reading and listing go through search(), which tells locked matches apart
 * from an empty result, and removal uses it to check a delete that reported nothing deleted.
 * Writing, unlocking and the availability check look at the default collection first. Only the
 * wait for the unlock prompt moves to another thread, with its answer delivered through a future.
 */
#include "platform/LibsecretStore.h"

#include "support/Logging.h"

#undef signals // glib headers use the word
#include <libsecret/secret.h>

#include <QPromise>

#include <memory>
#include <thread>

namespace {

const SecretSchema *schema()
{
    // With SECRET_SCHEMA_NONE the schema name is matched along with the attributes, so renaming it
    // would hide the items already stored. The entry with a null name ends the attribute list.
    static const SecretSchema quilletSchema = {"com.quillet.app.Secret",
                                               SECRET_SCHEMA_NONE,
                                               {
                                                   {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                   {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                               },
                                               0,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr};
    return &quilletSchema;
}

// These deleters need no null check, since unique_ptr does not call them for a null pointer.
struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

// The attributes table borrows the byte arrays, which must outlive it.
AttributesPtr attributes(const QByteArray &service, const QByteArray *account = nullptr)
{
    // The table has no destroy functions, so dropping it frees neither keys nor values. Leaving
    // out the account makes a search match every account of the service.
    AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), gpointer("service"), gpointer(service.constData()));
    if (account) g_hash_table_insert(table.get(), gpointer("account"), gpointer(account->constData()));
    return table;
}

ServicePtr connectService()
{
    GError *rawError = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    // Takes over the error straight after the call, so it is freed on every way out; the same
    // pattern follows each libsecret call here.
    ErrorPtr error(rawError);
    if (!service) qCWarning(lcKeychain) << "secret service unreachable:" << (error ? error->message : "unknown");
    return service;
}

// Can return null without an error when no collection has the default alias, so callers test the
// pointer and not just the log.
CollectionPtr defaultCollection(SecretService *service)
{
    GError *rawError = nullptr;
    CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (error) qCWarning(lcKeychain) << "default collection unavailable:" << error->message;
    return collection;
}

// Searches without unlocking; every found item comes back with its secret when the item is unlocked.
struct Search {
    // True once the search itself ran, even if it matched nothing; a locked match shows only in
    // anyLocked.
    bool ok = false;
    bool anyLocked = false;
    QList<SecretStore::Item> items;
};

Search search(GHashTable *attributeTable)
{
    Search result;
    ServicePtr service = connectService();
    if (!service) return result;
    GError *rawError = nullptr;
    GList *found = secret_service_search_sync(service.get(), schema(), attributeTable,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &rawError);
    ErrorPtr error(rawError);
    if (error) {
        qCWarning(lcKeychain) << "secret search failed:" << error->message;
        return result;
    }
    result.ok = true;
    for (GList *node = found; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item)) {
            result.anyLocked = true;
            continue;
        }
        std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
        // An item that came without its secret is counted as locked, so that read() reports a
        // failure and not an absent secret.
        if (!value) {
            result.anyLocked = true;
            continue;
        }
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        GHashTable *itemAttributes = secret_item_get_attributes(item);
        const auto *accountText = static_cast<const gchar *>(g_hash_table_lookup(itemAttributes, "account"));
        // Both values are copied here, before the attribute table and the secret they point into
        // are released. The explicit length keeps zero bytes inside a secret.
        result.items.append({QString::fromUtf8(accountText ? accountText : ""), QByteArray(bytes, qsizetype(length))});
        g_hash_table_unref(itemAttributes);
    }
    // Drops the list and the reference held on each item.
    g_list_free_full(found, g_object_unref);
    return result;
}

} // namespace

SecretStore::Read LibsecretStore::read(const QString &service, const QString &account)
{
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    const Search found = search(attributes(serviceBytes, &accountBytes).get());
    if (!found.ok) return {ReadState::readFailed, {}};
    // The order matters: a readable match is used even if another is locked, and a locked one
    // alone is a failure. Absent is left for a search that ran and matched nothing, so a caller
    // does not take a locked secret for a missing one.
    if (!found.items.isEmpty()) return {ReadState::present, found.items.first().value};
    if (found.anyLocked) return {ReadState::readFailed, {}};
    return {ReadState::absent, {}};
}

SecretStore::Listing LibsecretStore::items(const QString &service)
{
    const QByteArray serviceBytes = service.toUtf8();
    const Search found = search(attributes(serviceBytes).get());
    // The items come back even when the listing is incomplete: with three stored and one locked,
    // the flag is false and two items are listed.
    return {found.ok && !found.anyLocked, found.items};
}

bool LibsecretStore::write(const QString &service, const QString &account, const QByteArray &value)
{
    ServicePtr secretService = connectService();
    if (!secretService) return false;
    CollectionPtr collection = defaultCollection(secretService.get());
    // A locked keyring ends the write here, before the store call; unlock() is the step that asks
    // the user.
    if (!collection || secret_collection_get_locked(collection.get())) {
        qCWarning(lcKeychain) << "not writing: the default collection is locked or missing";
        return false;
    }
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    // The label is what keyring managers display; lookups go by the attributes alone.
    const QByteArray label = QStringLiteral("Quillet: %1").arg(account).toUtf8();
    std::unique_ptr<SecretValue, SecretValueUnref> secret(
        secret_value_new(value.constData(), value.size(), "application/octet-stream"));
    GError *rawError = nullptr;
    // An item in the collection with the same attributes is replaced, so writing an account twice
    // leaves one item with the later value.
    const gboolean stored =
        secret_service_store_sync(secretService.get(), schema(), attributes(serviceBytes, &accountBytes).get(),
                                  SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(), nullptr, &rawError);
    ErrorPtr error(rawError);
    if (!stored) qCWarning(lcKeychain) << "secret write failed:" << (error ? error->message : "unknown");
    return stored;
}

bool LibsecretStore::remove(const QString &service, const QString &account)
{
    ServicePtr secretService = connectService();
    if (!secretService) return false;
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError *rawError = nullptr;
    const gboolean cleared = secret_service_clear_sync(
        secretService.get(), schema(), attributes(serviceBytes, &accountBytes).get(), nullptr, &rawError);
    ErrorPtr error(rawError);
    // Tests the error and not the result, because false without an error means only that nothing
    // was deleted.
    if (error) {
        qCWarning(lcKeychain) << "secret removal failed:" << error->message;
        return false;
    }
    if (cleared) return true;
    // Nothing was deleted: right when there was nothing, a failure when the item is still there (a locked
    // keyring keeps its items).
    const Search left = search(attributes(serviceBytes, &accountBytes).get());
    // All three must hold: a failed search proves nothing, and a locked match leaves the item list
    // empty although the item is still stored.
    const bool gone = left.ok && !left.anyLocked && left.items.isEmpty();
    if (!gone) qCWarning(lcKeychain) << "secret removal failed: the item is still stored";
    return gone;
}

QFuture<bool> LibsecretStore::unlock()
{
    ServicePtr secretService = connectService();
    if (!secretService) return QtFuture::makeReadyFuture(false);
    CollectionPtr collection = defaultCollection(secretService.get());
    if (!collection) return QtFuture::makeReadyFuture(false);
    if (!secret_collection_get_locked(collection.get())) return QtFuture::makeReadyFuture(true);
    // The prompt stays open until the user answers it, for as long as they like: it is waited for on a thread
    // of its own (libsecret's blocking call runs its own main context there and touches nothing of Qt's but
    // the promise), so the caller's thread keeps running meanwhile. Nobody waits for that thread: quitting
    // leaves the prompt to the user (cancelling a shown prompt can take the keyring daemon down with it), and
    // the thread, which holds what it uses, ends with the process.
    auto promise = std::make_shared<QPromise<bool>>();
    // The future is taken before the promise is shared with the thread, which may finish at any
    // moment after it starts.
    QFuture<bool> unlocked = promise->future();
    promise->start();
    // release() hands both references to the thread, so returning from here does not drop objects
    // the blocking call still uses.
    std::thread([promise, service = std::shared_ptr<SecretService>(secretService.release(), GObjectUnref()),
                 collection = std::shared_ptr<SecretCollection>(collection.release(), GObjectUnref())] {
        GList *objects = g_list_append(nullptr, collection.get());
        GError *rawError = nullptr;
        const gint count = secret_service_unlock_sync(service.get(), objects, nullptr, nullptr, &rawError);
        g_list_free(objects);
        ErrorPtr error(rawError);
        if (error) qCWarning(lcKeychain) << "unlock failed:" << error->message;
        // The count is of objects unlocked, so a dismissed prompt or an error gives false. The
        // result is added on these paths too, so the future does not stay pending.
        promise->addResult(count > 0);
        promise->finish();
    }).detach();
    return unlocked;
}

// Missing covers both an unreachable service and a service without a default collection. The lock
// state is only read, so asking brings up no prompt.
SecretStore::Availability LibsecretStore::availability()
{
    ServicePtr secretService = connectService();
    if (!secretService) return Availability::missing;
    CollectionPtr collection = defaultCollection(secretService.get());
    if (!collection) return Availability::missing;
    return secret_collection_get_locked(collection.get()) ? Availability::locked : Availability::open;
}
