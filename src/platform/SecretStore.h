#pragma once

// Secrets (API keys, cloud secret keys) kept in the desktop's keyring through the Secret Service.
// Only the keyring ever holds them: nothing here logs a secret or writes it anywhere else.

#include <QString>

#include <optional>

// Why a keyring operation failed, as the user reads it.
struct SecretStoreError {
    QString message;
};

// What a read found: the secret, nothing (no item) or an error (no keyring, locked, refused).
struct SecretLookup {
    std::optional<QString> secret;
    std::optional<SecretStoreError> error;
};

// One service's items of the Secret Service, each found by its account name.
class SecretStore {
public:
    // The application id names our items in the keyring.
    static QString applicationService();

    explicit SecretStore(QString service = applicationService());

    const QString &service() const { return m_service; }

    // The account's secret as UTF-8 text; none when there is no item or its data is not UTF-8.
    SecretLookup read(const QString &account) const;

    // Whether an item exists for the account, without unlocking or reading its secret.
    bool exists(const QString &account) const;

    // Stores the secret, replacing the account's item in place: when this fails, the item that
    // was there before is still there and still holds its old secret.
    std::optional<SecretStoreError> store(const QString &account, const QString &secret);

    // Deletes the account's item; no item is no error.
    std::optional<SecretStoreError> remove(const QString &account);

private:
    QString m_service;
};
