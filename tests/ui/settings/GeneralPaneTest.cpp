// The General pane: its keys, the Anthropic key in the real keyring, settings sync and its
// folder, and the cloud destinations section.
#include "SettingsFixture.h"
#include "ui/ScriptedDialogs.h"

#include "app/ManualTimers.h"
#include "model/SettingsSync.h"
#include "platform/KeyValueMirror.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"
#include "ui/kit/Toggle.h"
#include "ui/settings/AppBehaviorSettings.h"
#include "ui/settings/CloudDestinationSettingsSection.h"
#include "ui/settings/FileKindMenu.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace settingstest;
using namespace std::chrono_literals;
namespace sk = settingkeys;

namespace {

// The keyring account the Anthropic key is stored under, as a QString for keychain lookups.
const QString keyAccount = QString::fromLatin1(claudeAPIKeyAccount);

// Fixture: a settings file, an in-memory mirror, a SettingsSync over both, and manual timers
// shared with the pane.
class GeneralPane : public ::testing::Test {
protected:
    // Live cloud services with this fixture's sync and manual timers, so tests can move time
    // forward by hand.
    SettingsServices services()
    {
        SettingsServices s;
        s.cloud = CloudFormServices::live();
        s.sync = &sync;
        s.timers = timers;
        return s;
    }
    // Returns the named child only if it is visible within the pane, and null otherwise, so
    // nullptr checks test what is on screen.
    QWidget *shown(AppBehaviorSettings &pane, const char *name)
    {
        QWidget *widget = child<QWidget>(pane, QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&pane) ? widget : nullptr;
    }

    SettingsFile file;
    MemoryMirror mirror;
    // Declared after file and mirror, which it uses, so member order builds them first.
    SettingsSync sync{*file.settings, &mirror};
    // Shared, so the pane and the test advance the same clock.
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
};

TEST_F(GeneralPane, EachControlWritesItsOwnKey)
{
    // One naming example is seeded so that an example row exists to delete.
    NamingExample example;
    example.eventTitle = QStringLiteral("Smith wedding");
    example.name = QStringLiteral("2026-07-12 Smith Wedding");
    file.settings->set(sk::namingExamples, {example});
    AppBehaviorSettings pane(*file.settings, services());
    // Each toggle's object name is also the setting key it must write.
    const struct {
        const char *key;
    } toggles[] = {{"openAtLogin"}, {"menuBarIcon"}, {"iCloudSync"}, {"preventSleepWhileCopying"},
                   {"wakeForBackups"}};
    for (const auto &t : toggles) {
        auto *toggle = child<Toggle>(pane, QString::fromLatin1(t.key));
        ASSERT_NE(toggle, nullptr) << t.key;
        // keysWrittenBy reports the keys written during the action, so a click must write its own
        // key and no other.
        EXPECT_EQ(file.keysWrittenBy([&] { toggle->click(); }), QStringList{t.key}) << t.key;
    }
    auto *rules = child<QPlainTextEdit>(pane, QStringLiteral("namingRules"));
    EXPECT_EQ(file.keysWrittenBy([&] { QTest::keyClicks(rules, QStringLiteral("DL")); }),
              QStringList{QStringLiteral("namingRules")});
    EXPECT_EQ(file.settings->get(sk::namingRules), QStringLiteral("DL"));
    ASSERT_NE(shown(pane, "exampleRow"), nullptr);
    // The row's trash button writes only namingExamples, empties it, and the row leaves the
    // screen.
    EXPECT_EQ(file.keysWrittenBy([&] {
                  shown(pane, "exampleRow")->findChild<QToolButton *>(QStringLiteral("trash"))->click();
              }),
              QStringList{QStringLiteral("namingExamples")});
    EXPECT_TRUE(file.settings->get(sk::namingExamples).isEmpty());
    EXPECT_EQ(shown(pane, "exampleRow"), nullptr);
}

TEST_F(GeneralPane, TheSyncToggleStartsAndStopsMirroringAndTheFolderIsChosenHere)
{
    AppBehaviorSettings pane(*file.settings, services());
    // Sync runs before the pane is touched. The toggle then stops it and starts it again.
    sync.start();
    ASSERT_TRUE(sync.isStarted());
    auto *toggle = child<Toggle>(pane, QStringLiteral("iCloudSync"));
    toggle->click();
    EXPECT_FALSE(sync.isStarted());
    toggle->click();
    EXPECT_TRUE(sync.isStarted());

    // Scripted dialogs answer the folder chooser with the path given to chooseNext.
    uitest::ScriptedDialogs dialogs;
    // A folder others can write into is refused and nothing is remembered.
    const QString open = file.folder.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    // 0x7777 sets every Qt permission flag, write for others included, which the pane must refuse.
    QFile::setPermissions(open, QFileDevice::Permissions(0x7777));
    dialogs.chooseNext(open);
    // A refused folder writes no key and shows the folder error.
    EXPECT_EQ(file.keysWrittenBy([&] {
                  child<QAbstractButton>(pane, QStringLiteral("chooseSyncFolder"))->click();
                  uitest::ScriptedDialogs::settle();
              }),
              QStringList());
    EXPECT_NE(shown(pane, "syncFolderError"), nullptr);

    const QString folder = file.folder.filePath(QStringLiteral("Sync"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder that only its owner can use is accepted. It writes just the sync folder key, leaves
    // sync running, hides the error and renames the button.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    dialogs.chooseNext(folder);
    EXPECT_EQ(file.keysWrittenBy([&] {
                  child<QAbstractButton>(pane, QStringLiteral("chooseSyncFolder"))->click();
                  uitest::ScriptedDialogs::settle();
              }),
              QStringList{SettingsSync::syncFolderKey()});
    EXPECT_EQ(sync.syncFolder(), folder);
    EXPECT_TRUE(sync.isStarted());
    EXPECT_EQ(shown(pane, "syncFolderError"), nullptr);
    EXPECT_EQ(child<QAbstractButton>(pane, QStringLiteral("chooseSyncFolder"))->text(),
              QStringLiteral("Change…"));
}

TEST_F(GeneralPane, TheKeyIsSavedInTheKeyringOnlyAndMarkedForTwoSeconds)
{
    TARNWICK_REQUIRE_KEYRING();
    // Clears any stored key so the pane starts without one.
    setClaudeAPIKey(std::nullopt);
    SettingsServices s = services();
    AppBehaviorSettings pane(*file.settings, s);
    auto *field = child<QLineEdit>(pane, QStringLiteral("claudeKey"));
    auto *save = child<QAbstractButton>(pane, QStringLiteral("saveKey"));
    EXPECT_FALSE(pane.keyExists());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // A key of only whitespace leaves Save disabled.
    typeInto(field, QStringLiteral("  \t"));
    EXPECT_FALSE(save->isEnabled());

    // The keychain must hold each key exactly as typed, including the leading space of the first.
    // The second save replaces the first.
    for (const QString &key : {QStringLiteral(" sk-first"), QStringLiteral("sk-second")}) {
        typeInto(field, key);
        ASSERT_TRUE(save->isEnabled());
        // Saving writes no settings key, so the key exists in the keyring only.
        EXPECT_EQ(file.keysWrittenBy([&] { save->click(); }), QStringList());
        EXPECT_EQ(keychainString(keyAccount), key);
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(save->isEnabled());
        EXPECT_TRUE(pane.keySaved());
        EXPECT_NE(shown(pane, "keySaved"), nullptr);
        EXPECT_EQ(shown(pane, "keyStored"), nullptr);
        // Advancing the manual timers by keySavedDuration ends the saved mark, and the stored
        // notice takes its place.
        timers->advance(AppBehaviorSettings::keySavedDuration);
        EXPECT_FALSE(pane.keySaved());
        EXPECT_EQ(shown(pane, "keySaved"), nullptr);
        EXPECT_NE(shown(pane, "keyStored"), nullptr);
    }
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Key saved — paste a new one to replace it"));
    QFile stored(file.store->filePath());
    // The check runs only if the store file exists.
    if (stored.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(stored.readAll().contains("sk-second"));
    }

    // A new pane finds the stored key.
    AppBehaviorSettings again(*file.settings, s);
    EXPECT_TRUE(again.keyExists());
    // Removes the key so the keyring is left with no key under this account.
    setClaudeAPIKey(std::nullopt);
}

TEST_F(GeneralPane, AKeyringThatRefusesTheKeyIsReportedAndNothingIsMarkedSaved)
{
    SettingsServices s = services();
    // secretExists always answers false and writeSecret always fails, so the pane has no key from
    // either.
    s.secretExists = [](const QString &) { return false; };
    s.cloud.writeSecret = [](const std::optional<QString> &, const QString &) {
        return std::optional(SecretStoreError{QStringLiteral("No keyring is running")});
    };
    AppBehaviorSettings pane(*file.settings, s);
    auto *field = child<QLineEdit>(pane, QStringLiteral("claudeKey"));
    typeInto(field, QStringLiteral("sk-key"));
    pane.saveClaudeKey();
    EXPECT_FALSE(pane.keySaved());
    EXPECT_FALSE(pane.keyExists());
    EXPECT_EQ(shown(pane, "keySaved"), nullptr);
    ASSERT_NE(shown(pane, "keyError"), nullptr);
    EXPECT_EQ(shown(pane, "keyError")->accessibleName(),
              QStringLiteral("Couldn't save the key to the keyring: No keyring is running"));
    // The typed key stays in the field so the user can try again.
    EXPECT_EQ(field->text(), QStringLiteral("sk-key"));
}

TEST_F(GeneralPane, CloudRowsEditKindsAndRemoveTheSecretFirst)
{
    TARNWICK_REQUIRE_KEYRING();
    CloudDestination a;
    a.name = QStringLiteral("A");
    a.bucket = QStringLiteral("photos");
    a.endpoint = QStringLiteral("s3.test");
    a.kinds = {QStringLiteral("raw")};
    // b copies a with a new id, another name, a prefix and no endpoint.
    CloudDestination b = a;
    b.id = QUuid::createUuid();
    b.name = QStringLiteral("B");
    b.prefix = QStringLiteral("x/y");
    b.endpoint.clear();
    file.settings->set(sk::cloudDestinations, {a, b});
    // Only a's secret is stored, so the removal test has a keychain item to watch.
    ASSERT_EQ(setKeychainString(QStringLiteral("secret-a"), text::uuidText(a.id)), std::nullopt);
    CloudDestinationSettingsSection section(*file.settings, CloudFormServices::live());
    EXPECT_EQ(CloudDestinationSettingsSection::locationLine(a), QStringLiteral("s3://photos · s3.test"));
    EXPECT_EQ(CloudDestinationSettingsSection::locationLine(b), QStringLiteral("s3://photos/x/y · "));

    // One kinds menu per destination, in list order. The stored "raw" shows as "RAW", and choosing
    // all types empties kinds.
    auto menus = section.findChildren<FileKindMenu *>();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("RAW"));
    EXPECT_EQ(file.keysWrittenBy([&] { menus[0]->chooseAllTypes(); }),
              QStringList{QStringLiteral("cloudDestinations")});
    EXPECT_TRUE(file.settings->get(sk::cloudDestinations)[0].kinds.isEmpty());

    // Finds the visible trash button whose accessible name is "Remove A".
    QToolButton *trash = nullptr;
    for (QToolButton *button : section.findChildren<QToolButton *>(QStringLiteral("trash")))
        if (button->isVisibleTo(&section) && button->accessibleName() == QStringLiteral("Remove A"))
            trash = button;
    ASSERT_NE(trash, nullptr);
    bool secretGoneFirst = false;
    // Records, at each settings change, whether a's keychain item is already gone. True after the
    // click means the secret was deleted before the list was written.
    QObject::connect(file.settings.get(), &AppSettings::changed, [&](const QString &) {
        secretGoneFirst = !keychainItemExists(text::uuidText(a.id));
    });
    trash->click();
    EXPECT_TRUE(secretGoneFirst);
    const auto left = file.settings->get(sk::cloudDestinations);
    ASSERT_EQ(left.size(), 1);
    // b is left exactly as it was.
    EXPECT_EQ(left[0], b);

    // The add button gives way to the form; its Cancel brings the button back.
    section.setShowCloudForm(true);
    // The form exists while it is shown. Its Cancel hides it again and saves nothing.
    ASSERT_NE(section.form(), nullptr);
    section.form()->cancel();
    EXPECT_FALSE(section.showCloudForm());
    EXPECT_EQ(file.settings->get(sk::cloudDestinations).size(), 1);
}

} // namespace
