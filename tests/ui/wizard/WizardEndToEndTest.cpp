// The whole wizard as a photographer walks it: a booking from the local calendar names the shoot
// folder, a destination is chosen, only JPGs are kept, the preset is saved, and then a copy of
// real files runs with what the wizard set up.
#include "WizardFixture.h"

#include "../ScriptedDialogs.h"
#include "copy/CopyTaskController.h"
#include "support/EventWait.h"
#include "support/FileFixtures.h"

#include <QDirIterator>

#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace wizardtest;

namespace {

using testsupport::writeFile;

// Looks a child of the current page up by object name and returns null when there is no page or no
// such child; the non-fatal check names the wanted child together with the shown title, so a
// failure points at the step the wizard was really on.
template <typename T> T *onPage(SetupWizardView &view, const QString &name)
{
    T *found = view.page() ? view.page()->findChild<T *>(name) : nullptr;
    EXPECT_NE(found, nullptr) << name.toStdString() << " on " << view.titleText().toStdString();
    return found;
}

} // namespace

TEST(WizardEndToEnd, EveryStepThenACopyThatUsesThePreset)
{
    // Shared settings rather than a store in memory, because the copy at the end runs through a
    // task, and tasks read the application's shared settings.
    WizardWorld world(true);
    // A copy run earlier in this process (the new-task sheet's tests) remembered its destination
    // in the shared settings: this wizard starts without one, as on a first start.
    world.settings.set(sk::destinationPath, QString());
    // Tomorrow's booking in the desktop's calendar store.
    writeFile(world.folder.filePath(QStringLiteral("calendars/studio/calendar.ics")),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Studio\r\n"
              "BEGIN:VEVENT\r\nSUMMARY:Smith Wedding\r\n"
              "DTSTART:" + world.now.addDays(1).toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8() +
              "\r\nDTEND:" + world.now.addDays(1).addSecs(7200).toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8() +
              "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The folder the scripted folder dialog hands back on the destination step; it is made here so
    // the path chosen there already exists on disk.
    const QString destination = world.folder.filePath(QStringLiteral("Shoots"));
    QDir().mkpath(destination);
    // A card task already waiting for somewhere to go.
    CopyTaskController *waiting = world.state.makeTask(std::nullopt, false);
    // The task made before the wizard opens is checked after the save for the preset's
    // destination, and it then runs the copy.
    ASSERT_NE(waiting, nullptr);

    // Answers the folder chooser that the destination step opens; an answer is queued with
    // chooseNext before the button that opens the dialog is clicked.
    uitest::ScriptedDialogs dialogs;
    auto view = world.open();
    auto &state = view->wizardState();
    ASSERT_EQ(state.step, Step::welcome);
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::calendarSource);
    onPage<QAbstractButton>(*view, QStringLiteral("calendarAppCard"))->click();
    QApplication::processEvents();
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::calendarPreview);
    // Reading the calendar runs while the preview page is shown, so the test waits for it to end
    // before it looks at the current candidate, which must be tomorrow's booking written above.
    testsupport::waitUntil([&] { return !state.loadingEvents; });
    ASSERT_TRUE(state.currentCandidate());
    EXPECT_EQ(state.currentCandidate()->title, QStringLiteral("Smith Wedding"));
    // This label shows a booking is on screen; pressing Next with it accepts that booking.
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Yes, that's a booking"));
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::notAShoot);
    WizardWorld::pressNext(*view);
    ASSERT_EQ(state.step, Step::namingInfo);
    WizardWorld::pressNext(*view);
    ASSERT_EQ(state.step, Step::nameOrder);
    WizardWorld::pressNext(*view);
    // Leaving the name order writes the folder template from the parts on the page; here those
    // parts give "{name} - {type}", and "Wedding" is among the shoot types.
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate), QStringLiteral("{name} - {type}"));
    EXPECT_TRUE(world.settings.get(sk::shootTypes).contains(QStringLiteral("Wedding")));

    ASSERT_EQ(state.step, Step::naming);
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::destination);
    // The destination was cleared at the start, so Next stays disabled until a folder is chosen.
    EXPECT_FALSE(view->nextButton()->isEnabled());
    // The answer is queued first because the click opens the dialog at once.
    dialogs.chooseNext(destination);
    onPage<QAbstractButton>(*view, QStringLiteral("chooseMainDestination"))->click();
    uitest::ScriptedDialogs::settle();
    // Choosing the folder writes the destination setting straight away, before Next is pressed.
    EXPECT_EQ(world.settings.get(sk::destinationPath), destination);
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::fileTypes);
    // JPG only, which the saved preset later shows by holding "jpg" and not "cr3".
    onPage<QAbstractButton>(*view, QStringLiteral("preset.jpgOnly"))->click();
    WizardWorld::pressNext(*view);
    ASSERT_EQ(state.step, Step::copying);
    WizardWorld::pressNext(*view);
    ASSERT_EQ(state.step, Step::afterCopy);
    // The after-copy actions are switched off so the copy at the end does none of them.
    world.settings.set(sk::afterCopyOpenFinder, false);
    world.settings.set(sk::afterCopyNotify, false);
    world.settings.set(sk::afterCopyEject, false);
    WizardWorld::pressNext(*view);

    ASSERT_EQ(state.step, Step::savePreset);
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Save & Finish"));
    // The name goes into the state directly, with spaces around it; notify refreshes the page and
    // the Next rule, and the saved name comes out trimmed as "Weddings".
    state.presetName = QStringLiteral("  Weddings ");
    state.notify();
    WizardWorld::pressNext(*view);
    EXPECT_FALSE(view->isVisible());

    const QList<SettingsPreset> presets = world.settings.get(sk::presets);
    ASSERT_EQ(presets.size(), 1);
    const SettingsPreset &saved = presets.first();
    EXPECT_EQ(saved.name, QStringLiteral("Weddings"));
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("Weddings"));
    EXPECT_EQ(saved.destinationPath, destination);
    EXPECT_EQ(saved.folderNameTemplate, QStringLiteral("{name} - {type}"));
    EXPECT_FALSE(saved.allowedExtensions.contains(QStringLiteral("cr3")));
    EXPECT_TRUE(saved.allowedExtensions.contains(QStringLiteral("jpg")));
    // True because the calendar app card was chosen on the calendar step.
    EXPECT_TRUE(saved.useEventKit.value_or(false));
    // The waiting task took the preset's destination.
    EXPECT_EQ(waiting->destinationBase(), QUrl::fromLocalFile(destination));

    // A copy with what the wizard set up: only the JPG goes, into the chosen destination.
    const QString card = world.folder.filePath(QStringLiteral("EOS_DIGITAL"));
    // One file of each kind, 4096 and 8192 bytes; with JPG only, just the first may be copied.
    writeFile(card + QStringLiteral("/DCIM/100EOS/IMG_0001.JPG"), QByteArray(4096, 'j'));
    writeFile(card + QStringLiteral("/DCIM/100EOS/IMG_0002.CR3"), QByteArray(8192, 'r'));
    // The folder name is set by hand so the copied path can be checked against "Smith - Wedding/".
    waiting->manualFolderName = true;
    waiting->setFolderName(QStringLiteral("Smith - Wedding"));
    waiting->setSource(QUrl::fromLocalFile(card), false);
    // Setting the source leaves the task busy for a while; it must settle in the ready phase
    // before start, and the phase's label is printed if it does not.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !waiting->phase().isActive(); }));
    ASSERT_EQ(waiting->phase().kind(), TaskPhase::Kind::ready) << waiting->phase().label().toStdString();
    waiting->start();
    // The run is over once it is no longer in flight; done is then its only passing phase.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !waiting->isRunInFlight(); }));
    EXPECT_EQ(waiting->phase(), TaskPhase::done()) << waiting->phase().label().toStdString();

    QStringList copied;
    // Every file under the destination, at any depth, gathered relative to it: exactly one, the
    // JPG inside the named shoot folder.
    QDirIterator it(destination, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copied.append(QDir(destination).relativeFilePath(it.next()));
    ASSERT_EQ(copied.size(), 1) << copied.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(copied.first().startsWith(QStringLiteral("Smith - Wedding/")));
    EXPECT_TRUE(copied.first().endsWith(QStringLiteral(".JPG")));
}
