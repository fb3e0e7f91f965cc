// glib and libsecret before Qt: the test reaches into the keyring directly to count items, plant
// raw bytes and lock the collection.
#include "platform/SecretStore.h"

#include "platform/SecretSchema.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

#include <QUuid>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace {

// Object path of the keyring's login collection, the one LockedKeyring locks and unlocks.
const char *const loginCollection = "/org/freedesktop/secrets/collection/login";

// Each test uses a fresh random account, so items left by other tests or earlier runs don't match
// its searches.
QString newAccount()
{
    return text::uuidText(QUuid::createUuid());
}

// SECRET_SEARCH_ALL returns every item whose service and account attributes both match, not just
// the first, so duplicates show up in the count. The list and each item's reference are freed
// before returning.
int itemCount(const QString &service, const QString &account)
{
    GList *items = secret_password_search_sync(secretSchema(), SECRET_SEARCH_ALL, nullptr, nullptr,
                                               "service", service.toUtf8().constData(), "account",
                                               account.toUtf8().constData(), nullptr);
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

// On a D-Bus error the failure is recorded without stopping the test and the reply comes back
// null, so callers check it before unreferencing. A non-null reply belongs to the caller.
GVariant *callService(const char *interface, const char *method, GVariant *args)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (error) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
    }
    return reply;
}

// Locks the login collection for its lifetime, as a keyring locked by the user would be, and
// unlocks it again with the test keyring's password (no prompt can be shown here).
class LockedKeyring {
public:
    // A failed Lock is already reported by callService, so the constructor only drops any reply.
    LockedKeyring()
    {
        const char *paths[] = {loginCollection};
        GVariant *reply = callService("org.freedesktop.Secret.Service", "Lock",
                                      g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
        if (reply)
            g_variant_unref(reply);
    }
    // If OpenSession fails the destructor stops there and makes no unlock attempt.
    ~LockedKeyring()
    {
        // Sessions belong to the connection that opened them: both calls share the one bus.
        GVariant *opened = callService("org.freedesktop.Secret.Service", "OpenSession",
                                       g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!opened)
            return;
        const gchar *session = nullptr;
        GVariant *output = nullptr;
        // The session path is borrowed from opened, so opened is unreferenced last; output is a
        // new reference of its own.
        g_variant_get(opened, "(v&o)", &output, &session);
        const QByteArray password("tarnwick-test");
        // Builds the secret struct for the session just opened: empty parameters, the password
        // bytes and a content type.
        GVariant *master = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), password.size(),
                                      1),
            "text/plain");
        // gnome-keyring's own unlock method takes the password as that secret struct, instead of
        // asking the user.
        GVariant *reply = callService("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                      "UnlockWithMasterPassword",
                                      g_variant_new("(o@(oayays))", loginCollection, master));
        if (reply)
            g_variant_unref(reply);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
};

} // namespace

// store() and remove() return an empty optional on success. A second store under the same account
// must leave exactly one item, holding the newer secret. Removing an item that is already gone
// must also succeed.
TEST(SecretStore, StoringAgainReplacesTheOneItem)
{
    TARNWICK_REQUIRE_KEYRING();
    SecretStore store;
    const QString account = newAccount();
    ASSERT_FALSE(store.store(account, QStringLiteral("first")));
    ASSERT_FALSE(store.store(account, QStringLiteral("second")));

    EXPECT_EQ(itemCount(QStringLiteral("tarnwick-copy"), account), 1);
    const SecretLookup found = store.read(account);
    EXPECT_EQ(found.secret, QStringLiteral("second"));
    EXPECT_FALSE(found.error);

    ASSERT_FALSE(store.remove(account));
    EXPECT_EQ(itemCount(QStringLiteral("tarnwick-copy"), account), 0);
    EXPECT_FALSE(store.remove(account)) << "deleting nothing is no error";
}

// The lock lasts only for the inner block, so the destructor unlocks the collection before the old
// secret is read back. The refused write's error must not echo the new secret.
TEST(SecretStore, RefusedWriteKeepsTheOldSecretAndSaysSo)
{
    TARNWICK_REQUIRE_KEYRING();
    SecretStore store;
    const QString account = newAccount();
    ASSERT_FALSE(store.store(account, QStringLiteral("old secret")));
    {
        LockedKeyring locked;
        const std::optional<SecretStoreError> error = store.store(account, QStringLiteral("new"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message.startsWith(
            QStringLiteral("Couldn't save the secret in this computer's keyring")));
        EXPECT_FALSE(error->message.contains(QStringLiteral("new")));
    }
    EXPECT_EQ(store.read(account).secret, QStringLiteral("old secret"));
    EXPECT_EQ(itemCount(store.service(), account), 1);
}

// Plants bytes that are not valid UTF-8 directly through libsecret, under the schema and
// attributes SecretStore uses. exists() finds the item, but read() gives no secret for it.
TEST(SecretStore, DataThatIsNotUtf8ReadsAsNone)
{
    TARNWICK_REQUIRE_KEYRING();
    const QString account = newAccount();
    const char bytes[] = {'\xff', '\xfe', 'a'};
    SecretValue *value = secret_value_new(bytes, sizeof bytes, "text/plain");
    ASSERT_TRUE(secret_password_store_binary_sync(
        secretSchema(), SECRET_COLLECTION_DEFAULT, "planted", value, nullptr, nullptr, "service",
        "tarnwick-copy", "account", account.toUtf8().constData(), nullptr));
    secret_value_unref(value);

    SecretStore store;
    EXPECT_TRUE(store.exists(account));
    EXPECT_FALSE(store.read(account).secret);
}
