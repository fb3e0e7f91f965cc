// The destination step: the main folder through the folder chooser, mirror folders with their
// kinds, and cloud buckets through the settings window's form with their secrets in the real
// keyring.
#include "ui/wizard/DestinationStep.h"

#include "../ScriptedDialogs.h"
#include "WizardFixture.h"
#include "platform/Keychain.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/settings/CloudDestinationForm.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/wizard/FileTypesStep.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace wizardtest;
using uitest::ScriptedDialogs;

namespace {

// This returns the first descendant of the current page with that object name, or null.
template <typename T> T *pageChild(SetupWizardView &view, const QString &name)
{
    return view.page()->findChild<T *>(name);
}

AccentButtonStyle *button(SetupWizardView &view, const char *name)
{
    // The result is typed as AccentButtonStyle so that tests can read prominent().
    return pageChild<AccentButtonStyle>(view, QString::fromLatin1(name));
}

QList<QWidget *> rows(SetupWizardView &view, const char *name)
{
    // Only rows that would be visible within the page are counted, so rows that are hidden or
    // removed but not yet deleted are left out.
    QList<QWidget *> shown;
    for (QWidget *row : view.page()->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (row->isVisibleTo(view.page()))
            shown.append(row);
    return shown;
}

// The form on show, if any (one that was closed may still wait for deletion).
CloudDestinationForm *shownForm(SetupWizardView &view)
{
    for (auto *form : view.page()->findChildren<CloudDestinationForm *>())
        if (form->isVisibleTo(view.page()))
            return form;
    return nullptr;
}

QString mainText(SetupWizardView &view)
{
    // fullText gives the whole path rather than the elided display, so the checks do not depend on
    // the label's width.
    return pageChild<ElidedLabel>(view, QStringLiteral("mainDestinationPath"))->fullText();
}

void click(QAbstractButton *pressed)
{
    // On a null button this returns from the helper only. Settling lets scripted dialog answers
    // arrive before the remaining events are processed.
    ASSERT_NE(pressed, nullptr);
    pressed->click();
    ScriptedDialogs::settle();
    QApplication::processEvents();
}

void typeInto(QWidget &form, const char *name, const QString &text)
{
    auto *field = form.findChild<QLineEdit *>(QString::fromLatin1(name));
    ASSERT_NE(field, nullptr) << name;
    // Selecting all first makes the typed text replace whatever the field already holds.
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

TEST(DestinationStep, TheMainFolderComesFromTheChooserAndACancelChangesNothing)
{
    WizardWorld world;
    ScriptedDialogs dialogs;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);
    EXPECT_EQ(view->titleText(), QStringLiteral("Where do your files go?"));
    EXPECT_EQ(mainText(*view), QStringLiteral("Not chosen yet"));
    EXPECT_TRUE(button(*view, "chooseMainDestination")->prominent());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    shoot(*view, QStringLiteral("destination-empty"));

    // A nullopt answer scripts a cancelled chooser.
    dialogs.chooseNext(std::nullopt);
    click(button(*view, "chooseMainDestination"));
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].kind, ScriptedDialogs::Kind::OpenFolder);
    // The chooser says what it asks for (untitled, it called itself "Find Directory").
    EXPECT_EQ(dialogs.requests()[0].panel.title,
              QStringLiteral("Choose the folder every shoot lands in"));
    EXPECT_TRUE(dialogs.requests()[0].panel.acceptLabel.isEmpty());
    // A cancel writes nothing, not even an empty destinationPath key.
    EXPECT_FALSE(world.store.contains(QStringLiteral("destinationPath")));
    EXPECT_EQ(mainText(*view), QStringLiteral("Not chosen yet"));

    const QString shoots = QDir::homePath() + QStringLiteral("/Pictures/Shoots");
    dialogs.chooseNext(shoots);
    click(button(*view, "chooseMainDestination"));
    EXPECT_EQ(world.settings.get(sk::destinationPath), shoots);
    EXPECT_EQ(world.store.value(QStringLiteral("destinationPath")).toString(), shoots);
    // Paths under the home directory are shown with a leading "~".
    EXPECT_EQ(mainText(*view), QStringLiteral("~/Pictures/Shoots"));
    EXPECT_FALSE(button(*view, "chooseMainDestination")->prominent());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    // Choosing the main folder here leaves the recent-destinations list untouched.
    EXPECT_TRUE(world.settings.get(sk::recentDestinations).isEmpty());
    shoot(*view, QStringLiteral("destination-chosen"));

    // Cancelling again keeps the folder.
    dialogs.chooseNext(std::nullopt);
    click(button(*view, "chooseMainDestination"));
    EXPECT_EQ(world.settings.get(sk::destinationPath), shoots);
}

TEST(DestinationStep, AnAnswerArrivingAfterThePageIsGoneIsDropped)
{
    WizardWorld world;
    ScriptedDialogs dialogs;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);
    // The click is not followed by a settle, so the chooser request stays pending.
    button(*view, "chooseMainDestination")->click();
    ASSERT_EQ(dialogs.pendingCount(), 1);
    QPointer<QWidget> page = view->page();
    WizardWorld::onStep(*view, Step::fileTypes);
    // Changing step schedules the old page for deletion, and this delivers that deferred deletion
    // so the QPointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());
    dialogs.choose(QStringLiteral("/late/answer"));
    ScriptedDialogs::settle();
    // The late answer finds no page, and the destination stays empty.
    EXPECT_TRUE(world.settings.get(sk::destinationPath).isEmpty());
}

TEST(DestinationStep, MirrorsAreListedOnceAndKeepTheirKindsWhenAddedAgain)
{
    WizardWorld world;
    ScriptedDialogs dialogs;
    const QString main = QStringLiteral("/srv/shoots");
    const QString backup = QStringLiteral("/media/backup/Shoots");
    world.settings.set(sk::destinationPath, main);
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);

    dialogs.chooseNext(backup);
    click(button(*view, "addMirrorDestination"));
    // The second pick of the same folder and the third, cancelled pick each leave the single entry
    // in place.
    dialogs.chooseNext(backup);
    click(button(*view, "addMirrorDestination"));
    dialogs.chooseNext(std::nullopt);
    click(button(*view, "addMirrorDestination"));
    EXPECT_EQ(dialogs.requests().last().panel.title,
              QStringLiteral("Every card will also be copied into a shoot folder inside this "
                             "location"));
    EXPECT_EQ(world.settings.get(sk::extraDestinations), QStringList{backup});
    EXPECT_EQ(rows(*view, "mirrorRow").size(), 1);

    // Kinds chosen on the file-types step survive removing and adding the folder again.
    CopyingSettings::setMirrorKinds(world.settings, backup, {QStringLiteral("jpg")});
    click(rows(*view, "mirrorRow").at(0)->findChild<QToolButton *>(QStringLiteral("trash")));
    EXPECT_TRUE(world.settings.get(sk::extraDestinations).isEmpty());
    EXPECT_TRUE(rows(*view, "mirrorRow").isEmpty());
    // Removing the folder keeps its kinds in the settings, so adding it again restores "jpg".
    EXPECT_EQ(wizard::mirrorKinds(world.settings, backup), QStringList{QStringLiteral("jpg")});
    const QString archive = QStringLiteral("/media/archive");
    for (const QString &mirror : {archive, backup}) {
        dialogs.chooseNext(mirror);
        click(button(*view, "addMirrorDestination"));
    }
    // Re-added mirrors are appended in the order they were chosen.
    EXPECT_EQ(world.settings.get(sk::extraDestinations), (QStringList{archive, backup}));
    EXPECT_EQ(wizard::mirrorKinds(world.settings, backup), QStringList{QStringLiteral("jpg")});

    // A path too long for the row keeps its beginning and end on one line.
    dialogs.chooseNext(QStringLiteral("/media/a-very-long-volume-name-for-the-studio-archive/"
                                      "clients/2025/weddings/second-shooter/raw-files-only"));
    click(button(*view, "addMirrorDestination"));
    shoot(*view, QStringLiteral("destination-mirrors"));
    shootEnd(*view, QStringLiteral("destination-mirrors"));

    // Positions, not paths, pick the mirror to remove.
    wizard::removeMirrorDestination(world.settings, 5);
    EXPECT_EQ(world.settings.get(sk::extraDestinations).size(), 3);
    wizard::removeMirrorDestination(world.settings, 0);
    EXPECT_EQ(world.settings.get(sk::extraDestinations).first(), backup);
}

TEST(DestinationStep, NoFolderOfTheCopyIsTakenTwiceWhateverNamesIt)
{
    WizardWorld world;
    ScriptedDialogs dialogs;
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    // This creates the named folder inside the temporary directory, if needed, and returns its
    // path.
    const auto folder = [&disk](const char *name) {
        const QString path = disk.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    };
    const QString main = folder("Shoots");
    const QString mirror = folder("Backup");
    const QString other = folder("Archive");
    // Links give a second name for the same folder, so refusals have to compare what a path points
    // to, not its text.
    ASSERT_TRUE(QFile::link(main, disk.filePath(QStringLiteral("ShootsLink"))));
    ASSERT_TRUE(QFile::link(mirror, disk.filePath(QStringLiteral("BackupLink"))));
    world.settings.set(sk::destinationPath, main);
    world.settings.set(sk::extraDestinations, {mirror});
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);

    // Each would make one run write every file twice to one place: nothing changes.
    const struct {
        const char *what;
        QString chosen;
    } refused[] = {
        {"the main destination itself", main},
        {"the main destination with a trailing slash", main + QLatin1Char('/')},
        {"a link to the main destination", disk.filePath(QStringLiteral("ShootsLink"))},
        {"the same mirror again", mirror},
        {"a link to a mirror", disk.filePath(QStringLiteral("BackupLink"))},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        dialogs.chooseNext(c.chosen);
        click(button(*view, "addMirrorDestination"));
        EXPECT_EQ(world.settings.get(sk::extraDestinations), QStringList{mirror});
        EXPECT_EQ(rows(*view, "mirrorRow").size(), 1);
    }
    // Nor can a mirror's folder, under any name, become the main destination.
    for (const QString &chosen : {mirror, disk.filePath(QStringLiteral("BackupLink"))}) {
        dialogs.chooseNext(chosen);
        click(button(*view, "chooseMainDestination"));
        EXPECT_EQ(world.settings.get(sk::destinationPath), main);
    }
    // Another folder is taken as either.
    dialogs.chooseNext(other);
    click(button(*view, "addMirrorDestination"));
    EXPECT_EQ(world.settings.get(sk::extraDestinations), (QStringList{mirror, other}));
    // An unused folder is accepted as the main destination.
    dialogs.chooseNext(folder("Elsewhere"));
    click(button(*view, "chooseMainDestination"));
    EXPECT_EQ(world.settings.get(sk::destinationPath), disk.filePath(QStringLiteral("Elsewhere")));
}

TEST(DestinationStep, ACloudBucketIsAddedThroughTheFormWithItsSecretUnderTheUpperCaseId)
{
    TARNWICK_REQUIRE_KEYRING();
    WizardWorld world;
    world.settings.set(sk::destinationPath, QStringLiteral("/srv/shoots"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);
    EXPECT_EQ(shownForm(*view), nullptr);

    // Opening the form sets showCloudForm and hides the add button until the form closes.
    click(button(*view, "addCloudDestination"));
    EXPECT_TRUE(view->wizardState().showCloudForm);
    ASSERT_NE(shownForm(*view), nullptr);
    EXPECT_FALSE(button(*view, "addCloudDestination")->isVisibleTo(view->page()));
    shoot(*view, QStringLiteral("destination-cloud-form"));
    shootEnd(*view, QStringLiteral("destination-cloud-form"));

    // The form stays open across a visit to another step.
    WizardWorld::onStep(*view, Step::fileTypes);
    WizardWorld::onStep(*view, Step::destination);
    auto *form = shownForm(*view);
    ASSERT_NE(form, nullptr);

    form->setProvider(CloudDestinationForm::Provider::other);
    typeInto(*form, "name", QStringLiteral("Studio archive"));
    typeInto(*form, "endpoint", QStringLiteral("https://s3.archive.test"));
    typeInto(*form, "region", QStringLiteral("eu-1"));
    typeInto(*form, "bucket", QStringLiteral("studio"));
    typeInto(*form, "prefix", QStringLiteral("shoots"));
    typeInto(*form, "keyID", QStringLiteral("AKIDWIZARD"));
    typeInto(*form, "secret", QStringLiteral("wizard-secret-1"));
    // Pressing the primary button saves the destination, closes the form and shows the add button
    // again.
    form->pressPrimary();
    QApplication::processEvents();

    const QList<CloudDestination> saved = world.settings.get(sk::cloudDestinations);
    ASSERT_EQ(saved.size(), 1);
    const QUuid id = saved[0].id;
    EXPECT_FALSE(view->wizardState().showCloudForm);
    EXPECT_EQ(shownForm(*view), nullptr);
    EXPECT_TRUE(button(*view, "addCloudDestination")->isVisibleTo(view->page()));
    EXPECT_EQ(rows(*view, "cloudRow").size(), 1);

    // The secret sits under the upper-case UUID text, and the copy finds it there.
    const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(keychainString(upper), QStringLiteral("wizard-secret-1"));
    EXPECT_FALSE(keychainItemExists(id.toString(QUuid::WithoutBraces)));
    // The snapshot reads secrets through keychainString, so finding the secret here proves the
    // copy looks it up under the same account.
    const CopySettingsSnapshot snapshot = world.settings.snapshot(&keychainString);
    ASSERT_EQ(snapshot.cloudTargets.size(), 1);
    EXPECT_EQ(snapshot.cloudTargets[0].secretKey, QStringLiteral("wizard-secret-1"));
    shoot(*view, QStringLiteral("destination-cloud-listed"));
    shootEnd(*view, QStringLiteral("destination-cloud-listed"));

    // Removing deletes the secret, whatever else still names the destination.
    click(rows(*view, "cloudRow").at(0)->findChild<QToolButton *>(QStringLiteral("trash")));
    EXPECT_TRUE(world.settings.get(sk::cloudDestinations).isEmpty());
    EXPECT_FALSE(keychainItemExists(upper));
    EXPECT_TRUE(rows(*view, "cloudRow").isEmpty());
}

TEST(DestinationStep, CancellingTheCloudFormClosesItAndSavesNothing)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);
    click(button(*view, "addCloudDestination"));
    auto *form = shownForm(*view);
    ASSERT_NE(form, nullptr);
    form->cancel();
    QApplication::processEvents();
    EXPECT_FALSE(view->wizardState().showCloudForm);
    EXPECT_TRUE(button(*view, "addCloudDestination")->isVisibleTo(view->page()));
    EXPECT_TRUE(world.settings.get(sk::cloudDestinations).isEmpty());
}

TEST(DestinationStep, RemovingACloudBucketDeletesOnlyItsOwnSecret)
{
    CloudDestination keep;
    keep.name = QStringLiteral("Keep");
    CloudDestination drop;
    drop.name = QStringLiteral("Drop");
    QStringList deleted;
    WizardWorld world;
    world.settings.set(sk::cloudDestinations, QList<CloudDestination>{keep, drop});
    wizard::SetupWizardServices services = world.services();
    // The fake store records each account it is asked to write. A nullopt value is a deletion, and
    // returning no error lets the removal go ahead.
    services.cloud.writeSecret = [&deleted](const std::optional<QString> &value,
                                            const QString &account) {
        EXPECT_FALSE(value);
        deleted.append(account);
        return std::optional<SecretStoreError>();
    };
    auto view = world.open(services);
    wizard::removeCloudDestination(view->context(), drop.id);
    // Only the removed destination's upper-case id is deleted, and the other destination stays in
    // the settings.
    EXPECT_EQ(deleted, QStringList{drop.id.toString(QUuid::WithoutBraces).toUpper()});
    EXPECT_EQ(world.settings.get(sk::cloudDestinations), QList<CloudDestination>{keep});
}
