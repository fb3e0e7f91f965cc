/*
 * Thin wrappers that build a SecretStore for each call and name the application's accounts for it.
 */
#include "platform/Keychain.h"

#include "platform/Text.h"

QString cloudSecretAccount(const QUuid &destinationID)
{
    return text::uuidText(destinationID);
}

std::optional<QString> keychainString(const QString &account)
{
    return SecretStore().read(account).secret;
}

bool keychainItemExists(const QString &account)
{
    return SecretStore().exists(account);
}

std::optional<SecretStoreError> setKeychainString(const std::optional<QString> &value,
                                                  const QString &account)
{
    SecretStore store;
    // An empty string deletes the item rather than storing an empty secret, just as an absent
    // value does.
    if (!value || value->isEmpty())
        return store.remove(account);
    return store.store(account, *value);
}

std::optional<SecretStoreError> setClaudeAPIKey(const std::optional<QString> &key)
{
    return setKeychainString(key, QString::fromLatin1(claudeAPIKeyAccount));
}
