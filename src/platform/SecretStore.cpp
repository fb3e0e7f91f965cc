// glib and libsecret come before any Qt header: Qt's keyword macros clash with glib's names.
#include "platform/SecretStore.h"

#include "platform/SecretSchema.h"

#include <QStringDecoder>

#include <libsecret/secret.h>
#include <memory>
#include <utility>

namespace {

// Lets a unique_ptr release a GError with g_error_free when it goes out of scope, on every return
// path.
struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Wipes the secret's bytes before they are freed.
struct PasswordFree {
    void operator()(gchar *p) const { secret_password_free(p); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// Builds the user-facing text: `what` alone when there is no GError or its message is empty,
// otherwise "what: detail".
SecretStoreError keyringError(const char *what, GError *error)
{
    QString detail = error ? QString::fromUtf8(error->message) : QString();
    QString message = QString::fromLatin1(what);
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    // For example "Couldn't read this computer's keyring" plus a GError saying "locked" gives
    // "Couldn't read this computer's keyring: locked".
    return {message};
}

} // namespace

QString SecretStore::applicationService()
{
    return QStringLiteral("tarnwick-copy");
}

// Every item this store reads, searches, writes or clears is matched by this service string plus
// the account.
SecretStore::SecretStore(QString service) : m_service(std::move(service)) {}

SecretLookup SecretStore::read(const QString &account) const
{
    // The UTF-8 copies must outlive the call, because libsecret receives only their raw pointers
    // in the attribute list that the final nullptr ends.
    const QByteArray service = m_service.toUtf8();
    const QByteArray acc = account.toUtf8();
    GError *raw = nullptr;
    PasswordPtr password(secret_password_lookup_sync(secretSchema(), nullptr, &raw, "service",
                                                     service.constData(), "account",
                                                     acc.constData(), nullptr));
    // Taking ownership after the call frees the GError on every return below.
    ErrorPtr error(raw);
    if (error)
        return {std::nullopt, keyringError("Couldn't read this computer's keyring", error.get())};
    // No error and no password means no matching item: both fields of the lookup stay empty.
    if (!password)
        return {};
    // Stateless decoding flags invalid bytes as an error instead of carrying a partial sequence;
    // such a secret is reported like a missing item.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString secret = decode(QByteArrayView(password.get()));
    if (decode.hasError())
        return {};
    return {std::move(secret), std::nullopt};
}

bool SecretStore::exists(const QString &account) const
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray acc = account.toUtf8();
    GError *raw = nullptr;
    // SECRET_SEARCH_NONE: neither unlocks the collection nor fetches the secret.
    GList *items =
        secret_password_search_sync(secretSchema(), SECRET_SEARCH_NONE, nullptr, &raw, "service",
                                    service.constData(), "account", acc.constData(), nullptr);
    ErrorPtr error(raw);
    // An error counts as not found even when a list came back; the list is freed either way, and a
    // null list is simply empty.
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    return found && !error;
}

std::optional<SecretStoreError> SecretStore::store(const QString &account, const QString &secret)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray acc = account.toUtf8();
    // The label is only the item's display name in the keyring; lookups match on attributes, never
    // on it.
    const QByteArray label = (QStringLiteral("Tarnwick Copy: ") + account).toUtf8();
    QByteArray value = secret.toUtf8();
    GError *raw = nullptr;
    // The Secret Service replaces an item with the same attributes in one step, so a refused
    // write leaves the old secret in place.
    const gboolean stored = secret_password_store_sync(
        secretSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr,
        &raw, "service", service.constData(), "account", acc.constData(), nullptr);
    // Overwrites the byte copy of the secret as soon as the call returns, whether it succeeded or
    // not.
    value.fill('\0');
    ErrorPtr error(raw);
    // A false result without a GError still fails, and then the message has no detail.
    if (!stored || error)
        return keyringError("Couldn't save the secret in this computer's keyring", error.get());
    return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::remove(const QString &account)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray acc = account.toUtf8();
    GError *raw = nullptr;
    // Returns false without an error when there was nothing to delete.
    secret_password_clear_sync(secretSchema(), nullptr, &raw, "service", service.constData(),
                               "account", acc.constData(), nullptr);
    // Only a GError counts as failure, so deleting an absent item returns no error.
    ErrorPtr error(raw);
    if (error)
        return keyringError("Couldn't delete the secret from this computer's keyring", error.get());
    return std::nullopt;
}
