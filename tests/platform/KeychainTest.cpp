#include "platform/Keychain.h"

#include "platform/SecretStore.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

QString freshAccount()
{
    return text::uuidText(QUuid::createUuid());
}

} // namespace

TEST(Keychain, StoresReadsAndReplacesOneItem)
{
    TARNWICK_REQUIRE_KEYRING();
    const QString account = freshAccount();
    EXPECT_FALSE(keychainString(account));
    EXPECT_FALSE(keychainItemExists(account));

    EXPECT_FALSE(setKeychainString(QStringLiteral("first"), account));
    EXPECT_FALSE(setKeychainString(QStringLiteral("zweiter Schlüssel ü"), account));
    EXPECT_EQ(keychainString(account), QStringLiteral("zweiter Schlüssel ü"));
    EXPECT_TRUE(keychainItemExists(account));

    // Deleting the one item leaves none behind: a second item would still be found.
    EXPECT_FALSE(setKeychainString(std::nullopt, account));
    EXPECT_FALSE(keychainItemExists(account));
}

TEST(Keychain, EmptyOrAbsentValueDeletesTheItem)
{
    TARNWICK_REQUIRE_KEYRING();
    for (const std::optional<QString> &cleared :
         {std::optional<QString>(QString()), std::optional<QString>()}) {
        const QString account = freshAccount();
        ASSERT_FALSE(setKeychainString(QStringLiteral("secret"), account));
        EXPECT_FALSE(setKeychainString(cleared, account));
        EXPECT_FALSE(keychainString(account));
        EXPECT_FALSE(keychainItemExists(account));
    }
}

TEST(Keychain, ClaudeKeyUsesItsOwnAccount)
{
    TARNWICK_REQUIRE_KEYRING();
    EXPECT_FALSE(setClaudeAPIKey(QStringLiteral("sk-ant-test")));
    EXPECT_EQ(keychainString(QStringLiteral("claude-api-key")), QStringLiteral("sk-ant-test"));
    EXPECT_FALSE(setClaudeAPIKey(QString()));
    EXPECT_FALSE(keychainItemExists(QStringLiteral("claude-api-key")));
}

TEST(Keychain, LeavesOtherServicesItemsAlone)
{
    TARNWICK_REQUIRE_KEYRING();
    const QString account = freshAccount();
    SecretStore other(QStringLiteral("another-app"));
    ASSERT_FALSE(other.store(account, QStringLiteral("theirs")));

    EXPECT_FALSE(keychainString(account));
    EXPECT_FALSE(keychainItemExists(account));
    EXPECT_FALSE(setKeychainString(QStringLiteral("ours"), account));
    EXPECT_FALSE(setKeychainString(std::nullopt, account));

    EXPECT_EQ(other.read(account).secret, QStringLiteral("theirs"));
}

TEST(Keychain, CloudSecretAccountIsTheUpperCaseUuidWithoutBraces)
{
    const QUuid id(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"));
    EXPECT_EQ(cloudSecretAccount(id), QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
}
