#pragma once

// The application's secrets in the desktop keyring: the Anthropic API key ("claude-api-key") and
// each cloud destination's secret access key (its UUID text as the account). These functions are
// the only writers of those items.

#include "platform/SecretStore.h"

#include <QString>
#include <QUuid>

#include <optional>

// The account of the Anthropic API key.
inline constexpr const char *claudeAPIKeyAccount = "claude-api-key";

// The account of a cloud destination's secret access key: the destination's id as upper-case UUID
// text without braces. Every place that stores, reads or deletes such a secret names it this way.
QString cloudSecretAccount(const QUuid &destinationID);

// The account's secret; none when there is no item, the keyring cannot be reached or the data is
// not UTF-8 text. Changes nothing.
std::optional<QString> keychainString(const QString &account);

// True when an item exists for the account; the secret itself is not read.
bool keychainItemExists(const QString &account);

// Stores the value under the account, replacing the old one in place; an absent or empty value
// deletes the item. A failure leaves the previous secret untouched and is returned.
std::optional<SecretStoreError> setKeychainString(const std::optional<QString> &value,
                                                  const QString &account);

// setKeychainString for the account "claude-api-key".
std::optional<SecretStoreError> setClaudeAPIKey(const std::optional<QString> &key);
