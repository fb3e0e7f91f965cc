// A task card over a real copy task on real folders, driven through every phase: the texts the
// card shows, the controls it enables, and what each control does to the task.

#include "copy/TaskServices.h"
#include "history/HistoryStore.h"
#include "platform/DefaultsStore.h"
#include "ui/card/CardFixture.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/card/TaskCardSections.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimeZone>

using namespace cardtest;
using Content = taskcard::Content;

namespace {

// Adds nothing to CardFixture, so every test here works on the fixture's own card, task, state,
// scripted dialogs, fakes and copy gate, and on its folders dir, media and dest.
class TaskCard : public CardFixture {};

} // namespace

TEST_F(TaskCard, SetUpFromNoSourceToReady)
{
    // A task with no source opens on the set-up. Neither the main button nor the progress strip
    // exists yet, and the name suggestion stays disabled until a scan gives file dates to suggest
    // from.
    EXPECT_EQ(card->content(), Content::setUp);
    EXPECT_TRUE(shows("SOURCE"));
    EXPECT_TRUE(shows("DESTINATION"));
    ASSERT_NE(button(QStringLiteral("Choose card or folder\u2026")), nullptr);
    EXPECT_NE(button(QStringLiteral("Remove task")), nullptr);
    // find returns nullptr when no child has that object name, so comparing it with nullptr checks
    // that the widget was never built.
    EXPECT_EQ(find<QWidget>("mainButton"), nullptr) << "no main button while idle";
    EXPECT_EQ(find<QWidget>("progressStrip"), nullptr);
    EXPECT_EQ(find<QWidget>("presetMenu"), nullptr) << "no presets, no menu";
    EXPECT_EQ(button(QStringLiteral("Choose\u2026"))->toolTip(),
              QStringLiteral("Choose the base destination folder"));
    EXPECT_FALSE(find<QWidget>("suggestName")->isEnabled()) << "no capture window yet";
    screenshot("setup-empty");

    // The open panel chooses the source; a cancelled panel changes nothing.
    const QString source = makeSource(3);
    // chooseNext queues the answer for the next open panel. std::nullopt answers as a cancelled
    // panel, and the panel's request is still recorded, which is how its accept label can be
    // checked.
    dialogs.chooseNext(std::nullopt);
    click(QStringLiteral("Choose card or folder\u2026"));
    // The scripted panel answers through the event loop, so it is settled before the task's source
    // is read.
    uitest::ScriptedDialogs::settle();
    EXPECT_FALSE(task->sourceURL());
    EXPECT_EQ(dialogs.requests().last().panel.acceptLabel, QStringLiteral("Use as Source"));
    dialogs.chooseNext(source);
    click(QStringLiteral("Choose card or folder\u2026"));
    uitest::ScriptedDialogs::settle();
    // Choosing a folder starts a scan. The phase turns ready only when that scan ends, so the test
    // waits for it instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::ready(); }));
    settle();

    EXPECT_TRUE(shows("EOS_DIGITAL"));
    EXPECT_TRUE(shows(QStringLiteral("3 files \u00b7 3 KB")));
    EXPECT_NE(find<QLabel>("captureText"), nullptr) << "file dates give a capture window";
    // With a source but no destination, Copy exists but stays disabled, while the name suggestion
    // becomes available.
    QAbstractButton *copy = button(QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled()) << "no destination yet";
    EXPECT_TRUE(find<QWidget>("suggestName")->isEnabled());

    // The destination panel opens in the default destination, not the task's own.
    AppSettings::shared().set(settingkeys::destinationPath, dir.path());
    // The task's own base is set to media while the default destination is dir. The panel's
    // starting directory then shows which of the two the card opens in, and the destination button
    // is found by the base's folder name, media.
    task->setDestinationBase(QUrl::fromLocalFile(media));
    settle();
    dialogs.chooseNext(dest);
    click(QStringLiteral("media"));
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(dialogs.requests().last().panel.directory, dir.path());
    EXPECT_EQ(task->destinationBase(), QUrl::fromLocalFile(dest));
    // A chosen destination also goes to the front of the recent destinations, at index 0.
    EXPECT_EQ(AppSettings::shared().get(settingkeys::recentDestinations).value(0), dest);
    settle();

    // A name made only of what the cleaner removes keeps Copy disabled.
    auto *field = find<QLineEdit>("folderName");
    // selectAll makes the typed quotes replace whatever name was there, so the field holds only
    // characters the cleaner strips, leaving an empty name.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("\"\"\""));
    settle();
    EXPECT_FALSE(button(QStringLiteral("Copy"))->isEnabled());
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Smith Wedding"));
    settle();
    // Typed text reaches the task's folder name, and a non-empty name with a destination enables
    // Copy.
    EXPECT_EQ(task->folderName(), QStringLiteral("Smith Wedding"));
    EXPECT_TRUE(button(QStringLiteral("Copy"))->isEnabled());
    screenshot("setup-ready");

    // Remove task: cancel (which leaves a ready phase alone) and off the list.
    click(QStringLiteral("Remove task"));
    // The task leaves the shared list only after the cancel is handled, so the test waits for the
    // list to empty.
    ASSERT_TRUE(waitFor([&] { return state->tasks().isEmpty(); }));
}

TEST_F(TaskCard, ScanThatFindsNothingShowsTheStripWithRetry)
{
    // An empty folder under the media root gives a scan with no files, which ends in a failed
    // phase.
    const QString empty = media + QStringLiteral("/EMPTY");
    QDir().mkpath(empty);
    scan(empty);
    ASSERT_TRUE(task->phase().kind() == TaskPhase::Kind::failed)
        << task->phase().label().toStdString();
    // A failed scan keeps the set-up content and adds the progress strip, showing the failure
    // label and a 0/0 count, with Retry and Remove task as ways out.
    EXPECT_EQ(card->content(), Content::setUp);
    ASSERT_NE(find<QWidget>("progressStrip"), nullptr);
    EXPECT_TRUE(shows(task->phase().label()));
    EXPECT_TRUE(shows(QStringLiteral("0/0")));
    EXPECT_NE(button(QStringLiteral("Retry")), nullptr);
    EXPECT_NE(button(QStringLiteral("Remove task")), nullptr);
    screenshot("setup-scan-failed");
}

TEST_F(TaskCard, CopyingPausedCancelledAndRetried)
{
    // Four source files, and setTarget with no argument names the folder Shoot in the Backup
    // destination, as the texts below show.
    scan(makeSource(4));
    setTarget();
    settle();
    // The progress view is built ahead while the card waits, but joins the card only with the run.
    EXPECT_EQ(card->findChild<taskcard::ProgressRing *>(), nullptr);
    // The closed gate holds the copy once it reaches it. Waiting for a waiter at the gate makes
    // sure the run has started before the card is inspected mid-copy.
    gate->close();
    click(QStringLiteral("Copy"));
    ASSERT_TRUE(waitFor([&] { return gate->waiting() > 0; }));
    settle();

    EXPECT_EQ(card->content(), Content::progress);
    // Once the run starts, exactly one ring is in the card, which checks that the view built ahead
    // is not added twice.
    EXPECT_EQ(card->findChildren<taskcard::ProgressRing *>().size(), 1);
    EXPECT_TRUE(shows(QStringLiteral("Shoot")));
    EXPECT_TRUE(shows(QStringLiteral("in Backup")));
    EXPECT_TRUE(shows(QStringLiteral("4 files \u00b7 4 KB")));
    auto *ring = card->findChild<taskcard::ProgressRing *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->look().percent, QStringLiteral("0%"));
    EXPECT_EQ(ring->look().files, QStringLiteral("0 of 4 files"));
    // No bytes have moved yet, so the ring shows 0% and no rate, only a dash.
    EXPECT_EQ(ring->look().rate, QStringLiteral("\u2014"));
    ASSERT_NE(button(QStringLiteral("Pause")), nullptr);
    // Pause is plain while copying. After the click, Resume is the prominent one, and the ring
    // dims and shows paused in place of a rate.
    EXPECT_FALSE(qobject_cast<AccentButtonStyle *>(button(QStringLiteral("Pause")))->prominent());
    EXPECT_NE(button(QStringLiteral("Cancel")), nullptr);
    screenshot("progress-copying");

    click(QStringLiteral("Pause"));
    // Both the task's paused state and its pause flag are checked, in both directions.
    EXPECT_TRUE(task->isPaused());
    EXPECT_TRUE(task->pauseFlag()->value());
    EXPECT_TRUE(shows(QStringLiteral("Paused")));
    EXPECT_EQ(ring->look().rate, QStringLiteral("paused"));
    EXPECT_TRUE(ring->look().dimmed);
    EXPECT_TRUE(qobject_cast<AccentButtonStyle *>(button(QStringLiteral("Resume")))->prominent());
    screenshot("progress-paused");
    click(QStringLiteral("Resume"));
    EXPECT_FALSE(task->isPaused());
    EXPECT_FALSE(task->pauseFlag()->value());

    // Cancel is clicked while the run is still held. Opening the gate afterwards lets the held
    // copy go on and see the cancel, and the test then waits until no run is in flight.
    click(QStringLiteral("Cancel"));
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !task->isRunInFlight(); }));
    settle();
    EXPECT_EQ(task->phase(), TaskPhase::cancelled());
    // A cancel after copying began keeps the progress view with a stopped ring and a Dismiss
    // button, instead of going back to the set-up.
    EXPECT_EQ(card->content(), Content::progress) << "cancelled after the copy started";
    EXPECT_TRUE(
        shows(QStringLiteral("Cancelled \u2014 everything already copied was verified and kept")));
    EXPECT_TRUE(ring->look().stopped);
    EXPECT_NE(button(QStringLiteral("Dismiss")), nullptr);
    screenshot("progress-cancelled");

    // The cancelled run's own leftovers may make the folder count as taken: then merge.
    click(QStringLiteral("Retry"));
    // Retry either starts straight away or stops at the collision prompt. Either way the run must
    // end done and show the summary.
    if (card->content() == Content::collisionPrompt)
        click(QStringLiteral("Merge"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    settle();
    EXPECT_EQ(card->content(), Content::summary);
}

TEST_F(TaskCard, WaitingToStartByItselfCancelsBackToTheSetUp)
{
    scan(makeSource(2));
    // Auto-starting plus the queued status text is how a task waiting its turn looks. The card
    // shows it as progress, but with no Pause, since nothing is running.
    task->setAutoStarting(true);
    task->setStatusDetail(AppState::queuedText());
    settle();
    EXPECT_EQ(card->content(), Content::progress);
    EXPECT_TRUE(shows(AppState::queuedText()));
    EXPECT_EQ(button(QStringLiteral("Pause")), nullptr);
    screenshot("progress-queued");
    // Cancel here only turns off auto-start. The ready phase stays, and the card returns to the
    // set-up.
    click(QStringLiteral("Cancel"));
    EXPECT_FALSE(task->autoStarting());
    EXPECT_EQ(task->phase(), TaskPhase::ready()) << "the task itself is not cancelled";
    EXPECT_EQ(card->content(), Content::setUp);
}

TEST_F(TaskCard, SummaryOfAFinishedCopy)
{
    scan(makeSource(3));
    setTarget();
    click(QStringLiteral("Copy"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    settle();
    EXPECT_EQ(card->content(), Content::summary);
    // A finished copy shows the summary with its seal and a verification line whose prefix names
    // the hash. The rest of that line is a duration and is not compared.
    EXPECT_TRUE(card->sealAppeared());
    EXPECT_TRUE(shows(QStringLiteral("Copy complete.")));
    EXPECT_TRUE(find<QLabel>("verificationLine")
                    ->text()
                    .startsWith(QStringLiteral("Every file verified by xxHash64 in ")));
    EXPECT_EQ(find<QLabel>("fromTitle")->text(), QStringLiteral("EOS_DIGITAL"));
    EXPECT_EQ(find<QLabel>("fromSubtitle")->text(), QStringLiteral("3 files \u00b7 3 KB"));
    EXPECT_EQ(find<QLabel>("toTitle")->text(), QStringLiteral("Shoot"));
    // The destination subtitle is dest shortened with the same abbreviatedPath the card uses, so
    // it does not depend on the machine's home folder.
    EXPECT_EQ(find<QLabel>("toSubtitle")->text(), abbreviatedPath(dest));
    EXPECT_EQ(find<QWidget>("summaryChips"), nullptr) << "no mirrors, clouds, skips or shift";
    // With the fixture's history service the run's record is not found in the history, so no
    // Report button appears. There is no Format Card either, because the source is a plain folder.
    EXPECT_EQ(button(QStringLiteral("Report\u2026")), nullptr)
        << "the record is not in the history";
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026")), nullptr) << "a folder source";
    EXPECT_EQ(find<QWidget>("eraseResult"), nullptr);
    EXPECT_EQ(button(QStringLiteral("Open in Lightroom")), nullptr);
    screenshot("summary-folder");

    click(QStringLiteral("Show in File Manager"));
    // Show in File Manager goes to the fake reveal service with the shoot folder itself,
    // dest/Shoot, not the base.
    ASSERT_EQ(fakes.reveal->folders.size(), 1);
    EXPECT_EQ(fakes.reveal->folders[0], QUrl::fromLocalFile(dest + QStringLiteral("/Shoot")));

    // A second run of the same card finds every file there: the "already there" chip.
    CopyTaskController *again = state->makeTask(std::nullopt, false);
    prepare(*again);
    ::TaskCardView second(*again, *state, AppSettings::shared());
    again->setSource(QUrl::fromLocalFile(media + QStringLiteral("/EOS_DIGITAL")), false);
    ASSERT_TRUE(waitFor([&] { return again->phase() == TaskPhase::ready(); }));
    again->setDestinationBase(QUrl::fromLocalFile(dest));
    // The name is marked as given by hand before it is set. That keeps the folder as Shoot, the
    // same one the first run filled.
    again->manualFolderName = true;
    again->setFolderName(QStringLiteral("Shoot"));
    again->start();
    ASSERT_TRUE(waitFor([&] { return again->phase() == TaskPhase::done(); }));
    second.refresh();
    auto *chips = second.findChild<taskcard::ChipRow *>(QStringLiteral("summaryChips"));
    ASSERT_NE(chips, nullptr);
    ASSERT_EQ(chips->entries().size(), 1);
    // All three files were found already in place, so the only chip counts them: 3 already there.
    EXPECT_EQ(chips->entries()[0].chip.text, QStringLiteral("3 already there"));
    // It wrote nothing, so it claims no speed: the time is only that of the checks.
    auto *line = second.findChild<QLabel *>(QStringLiteral("verificationLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Every file verified by xxHash64 in ")));
    EXPECT_FALSE(line->text().contains(QStringLiteral("average"))) << line->text().toStdString();

    // Done closes only this card's task; the other stays in its place. The card left behind
    // reaches for nothing once its task is gone.
    click(QStringLiteral("Done"));
    ASSERT_TRUE(waitFor([&] { return state->tasks().size() == 1; }));
    EXPECT_EQ(state->tasks()[0].get(), again);
    ASSERT_TRUE(waitFor([&] { return !card->isEnabled(); }));
    card->refresh();
}

TEST_F(TaskCard, SummaryOpensTheShootInLightroomOnlyWhereTheSettingsAskForIt)
{
    AppSettings &settings = AppSettings::shared();
    // The mode is set to shoot first, but the button also needs the feature flag, so the first
    // summary has no Lightroom button.
    settings.set(settingkeys::lightroomMode, QStringLiteral("shoot"));
    scan(makeSource(1));
    setTarget();
    click(QStringLiteral("Copy"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    settle();
    EXPECT_EQ(button(QStringLiteral("Open in Lightroom")), nullptr) << "the feature is off";

    settings.defaults().setBool(settingkeys::lightroomFeatureEnabled, true);
    // refresh rebuilds the summary from the changed settings. The tooltip then tells the shoot
    // mode apart from the master mode below.
    card->refresh();
    QAbstractButton *open = button(QStringLiteral("Open in Lightroom"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(),
              QStringLiteral("Create this shoot's catalogue and open it in Lightroom Classic"));
    screenshot("summary-lightroom");
    click(QStringLiteral("Open in Lightroom"));
    // The click reaches the fake Lightroom service once, with this task and the shoot folder
    // dest/Shoot.
    ASSERT_EQ(fakes.lightroom->opened.size(), 1);
    EXPECT_EQ(fakes.lightroom->opened[0].task, task);
    EXPECT_EQ(fakes.lightroom->opened[0].shootFolder,
              QUrl::fromLocalFile(dest + QStringLiteral("/Shoot")));

    settings.set(settingkeys::lightroomMode, QStringLiteral("master"));
    card->refresh();
    ASSERT_NE(button(QStringLiteral("Open in Lightroom")), nullptr);
    EXPECT_EQ(button(QStringLiteral("Open in Lightroom"))->toolTip(),
              QStringLiteral("Open Lightroom Classic \u2014 the shoot imports into your master "
                             "catalogue"));
    // Mode off hides the button even with the feature on. The flag is then reset so later tests
    // find the feature off.
    settings.set(settingkeys::lightroomMode, QStringLiteral("off"));
    card->refresh();
    EXPECT_EQ(button(QStringLiteral("Open in Lightroom")), nullptr);
    settings.defaults().setBool(settingkeys::lightroomFeatureEnabled, false);
}

TEST_F(TaskCard, ReportIsWrittenWholeAndOpenedOnlyWhenWritten)
{
    OpenedUrls opened;
    // Only with the real history store is the run's record found, and only then does the summary
    // offer Report.
    task->services.history = TaskServices::defaults().history; // the real history store
    scan(makeSource(2));
    setTarget(QStringLiteral("Report Shoot"));
    click(QStringLiteral("Copy"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    settle();
    QAbstractButton *report = button(QStringLiteral("Report\u2026"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->toolTip(),
              QStringLiteral("Save a transfer report \u2014 file list, sizes and checksums"));
    screenshot("summary-report");

    // A folder that does not exist: nothing written, nothing opened, and the user is told why.
    QStringList failures;
    QObject::connect(card.get(), &::TaskCardView::reportFailed,
                     [&](const QString &why) { failures << why; });
    // The first panel answer is a path inside a folder that does not exist, and OK is queued for
    // the alert that follows. So request 0 is the save panel and request 1 is the alert.
    dialogs.chooseNext(dir.path() + QStringLiteral("/missing/report.html"));
    dialogs.pressNext(QStringLiteral("OK"));
    click(QStringLiteral("Report\u2026"));
    // The suggested file name is the folder name plus the transfer report suffix, here Report
    // Shoot.
    EXPECT_EQ(dialogs.requests().value(0).panel.suggestedName,
              QStringLiteral("Report Shoot \u2014 transfer report.html"));
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    uitest::ScriptedDialogs::settle();
    ASSERT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.requests()[1].alert.text,
              QStringLiteral("The transfer report couldn't be saved"));
    // The alert's details carry the same reason the card sent through reportFailed, and nothing
    // was opened.
    EXPECT_TRUE(dialogs.requests()[1].alert.informativeText.contains(failures[0]));
    EXPECT_TRUE(opened.urls.isEmpty());

    // Over an existing file: replaced whole, then opened.
    const QString target = dir.path() + QStringLiteral("/report.html");
    // An existing file with old content must be replaced, not appended to. Opening comes only
    // after reportSaved has fired.
    writeFile(target, "old");
    QStringList saved;
    QObject::connect(card.get(), &::TaskCardView::reportSaved,
                     [&](const QString &path) { saved << path; });
    dialogs.chooseNext(target);
    click(QStringLiteral("Report\u2026"));
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray html = written.readAll();
    // Either casing of the doctype is accepted. Only the document's start and the shoot's name are
    // checked, not its full contents.
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>") || html.startsWith("<!doctype html>"))
        << html.left(40).toStdString();
    EXPECT_TRUE(html.contains("Report Shoot"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
    // The wildcard would also match any sibling named after report.html, so a single entry shows
    // no temporary file remains.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("report.html*")}, QDir::Files),
              QStringList{QStringLiteral("report.html")})
        << "no temporary file left";
}

TEST_F(TaskCard, CollisionPromptKeepsSeparateUnderAFreshName)
{
    const QString source = makeSource(2);
    // A file already inside dest/Shoot makes the Shoot name count as taken, so Copy stops at the
    // collision prompt instead of starting.
    writeFile(dest + QStringLiteral("/Shoot/other.jpg"), "another card");
    scan(source);
    setTarget();
    click(QStringLiteral("Copy"));
    EXPECT_EQ(card->content(), Content::collisionPrompt);
    EXPECT_TRUE(shows(QStringLiteral("\u201cShoot\u201d already exists")));
    EXPECT_TRUE(shows(
        QStringLiteral("Another card from the same shoot? Merge adds this card's files alongside "
                       "the ones already there \u2014 or keep them separate.")));
    ASSERT_NE(button(QStringLiteral("Create \u201cShoot 2\u201d")), nullptr);
    // Merge is the prominent answer. The other button offers the next free name, Shoot 2.
    EXPECT_TRUE(qobject_cast<AccentButtonStyle *>(button(QStringLiteral("Merge")))->prominent());
    screenshot("collision");

    // Cancel leaves the name alone and the set-up back.
    click(QStringLiteral("Cancel"));
    EXPECT_EQ(card->content(), Content::setUp);
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot"));

    // Meanwhile another card took "Shoot 2": keep separate looks again and copies into "Shoot 3".
    click(QStringLiteral("Copy"));
    ASSERT_NE(button(QStringLiteral("Create \u201cShoot 2\u201d")), nullptr);
    writeFile(dest + QStringLiteral("/Shoot 2/other.jpg"), "a third card");
    // Shoot 2 is taken between showing the prompt and clicking it. Keeping separate then picks the
    // next free name, Shoot 3, and Shoot 2 keeps only the file already in it.
    click(QStringLiteral("Create \u201cShoot 2\u201d"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot 3"));
    EXPECT_EQ(QDir(dest + QStringLiteral("/Shoot 2")).entryList(QDir::Files),
              QStringList{"other.jpg"});
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/Shoot 3/DCIM/100EOS/IMG_0001.JPG")));
}

TEST_F(TaskCard, CollisionPromptMerges)
{
    const QString source = makeSource(2);
    writeFile(dest + QStringLiteral("/Shoot/other.jpg"), "another card");
    scan(source);
    setTarget();
    click(QStringLiteral("Copy"));
    // Merge copies into the existing Shoot folder, so the card's files end up next to the file
    // that was already there.
    click(QStringLiteral("Merge"));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/Shoot/DCIM/100EOS/IMG_0001.JPG")));
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/Shoot/other.jpg")));
}

TEST_F(TaskCard, ATypedNameOutlivesALateSuggestion)
{
    // holdReplies keeps each suggestion request open until the test calls its reply, so a reply
    // can arrive after the user has typed.
    fakes.naming->holdReplies = true;
    fakes.naming->suggestion = NamingProvider::Suggestion{
        QStringLiteral("Calendar Name"), QStringLiteral("Calendar"), std::nullopt, {}};
    task->setDestinationBase(QUrl::fromLocalFile(dest));
    scan(makeSource(2));
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 1) << "the scan asks for a name";
    EXPECT_TRUE(task->isSuggesting());
    // An empty object name matches any Spinner, so this checks that some spinner shows while a
    // suggestion is pending.
    EXPECT_NE(find<Spinner>(QString()), nullptr);
    screenshot("setup-suggesting");

    auto *field = find<QLineEdit>("folderName");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("My Own Name"));
    // The reply arrives after typing and is dropped. The typed name stays in both the task and the
    // field, suggesting ends, and no named-by line appears.
    fakes.naming->suggestCalls[0].reply(fakes.naming->suggestion);
    settle();
    EXPECT_EQ(task->folderName(), QStringLiteral("My Own Name"));
    EXPECT_EQ(field->text(), QStringLiteral("My Own Name"));
    EXPECT_FALSE(task->isSuggesting());
    EXPECT_EQ(find<QWidget>("namedBy"), nullptr);

    // Asked for by hand, the suggestion replaces it.
    click(QStringLiteral("Suggest a name"));
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 2);
    fakes.naming->suggestCalls[1].reply(fakes.naming->suggestion);
    settle();
    EXPECT_EQ(task->folderName(), QStringLiteral("Calendar Name"));
    EXPECT_EQ(find<QLabel>("namedBy")->text(), QStringLiteral("Named by Calendar"));
    screenshot("setup-named");
}

TEST_F(TaskCard, BookingChoiceListsTheBookingsAndTakesTheAnswer)
{
    // Two files within the first booking, one in each of the others: no booking has a majority.
    const QString source = makeSource(4);
    const QDateTime day(QDate(2024, 5, 4), QTime(0, 0), QTimeZone::systemTimeZone());
    // Files at 10:00, 10:01, 14:00 and 18:00 fall two into 9–11, one into 13–15 and one into
    // 17–19. Two of four is no majority, so the card asks.
    const QList<QDateTime> taken = {day.addSecs(10 * 3600), day.addSecs(10 * 3600 + 60),
                                    day.addSecs(14 * 3600), day.addSecs(18 * 3600)};
    for (int i = 0; i < 4; ++i) {
        QFile file(source +
                   QStringLiteral("/DCIM/100EOS/IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(taken[i], QFileDevice::FileModificationTime));
    }
    const ShootEvent morning{
        "Smith wedding", std::nullopt, day.addSecs(9 * 3600), day.addSecs(11 * 3600),
        "Work",          false,        std::nullopt};
    const ShootEvent afternoon{"Jones portraits",
                               std::nullopt,
                               day.addSecs(13 * 3600),
                               day.addSecs(15 * 3600),
                               "Work",
                               false,
                               std::nullopt};
    const ShootEvent evening{"Smith wedding party",
                             std::nullopt,
                             day.addSecs(17 * 3600),
                             day.addSecs(19 * 3600),
                             "Home",
                             false,
                             std::nullopt};
    // The calendar gives the bookings out of order. The rows still come out with the 9–11 booking
    // first, since it holds the most files.
    fakes.calendar->eventsToGive = {afternoon, morning, evening};
    AppSettings::shared().set(settingkeys::useEventKit, true);
    fakes.naming->holdReplies = true;
    task->setDestinationBase(QUrl::fromLocalFile(dest));
    scan(source);
    // The calendar setting is on only for the scan. The choice it produced must stay after the
    // setting is turned back off.
    AppSettings::shared().set(settingkeys::useEventKit, false);
    settle();

    ASSERT_EQ(card->content(), Content::bookingChoice);
    EXPECT_TRUE(shows(QStringLiteral("3 bookings around this shoot")));
    EXPECT_TRUE(shows(QStringLiteral("Which one is this card from?")));
    // The pill only needs to start with the volume name and the file count. What follows shot
    // depends on local date formatting.
    EXPECT_TRUE(find<QLabel>("cardPill")
                    ->text()
                    .startsWith(QStringLiteral("EOS_DIGITAL \u00b7 4 files \u00b7 shot ")));
    const auto rows = card->findChildren<QAbstractButton *>(QStringLiteral("bookingRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Smith wedding")) << "the most files first";
    EXPECT_EQ(rows[0]->findChildren<QWidget *>(QStringLiteral("mostLikely")).size(), 1);
    EXPECT_EQ(rows[1]->findChildren<QWidget *>(QStringLiteral("mostLikely")).size(), 0);
    EXPECT_EQ(rows[2]->findChildren<QWidget *>(QStringLiteral("mostLikely")).size(), 0);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("bookingTime"))->text(),
              QStringLiteral("Sat 4 May 09:00 \u2013 11:00 \u00b7 Work"));
    screenshot("booking-choice");

    // Picking one closes the list at once and asks for that booking's name.
    const int asked = fakes.naming->suggestCalls.size();
    // The second row is the 13–15 booking. Picking it clears the choices at once and sends one new
    // name request carrying that booking.
    rows[1]->click();
    settle();
    EXPECT_FALSE(task->eventChoices());
    EXPECT_EQ(card->content(), Content::setUp);
    ASSERT_EQ(fakes.naming->suggestCalls.size(), asked + 1);
    EXPECT_EQ(fakes.naming->suggestCalls.last().chosen, std::optional<ShootEvent>(afternoon));
}

TEST_F(TaskCard, NoneOfTheseNamesTheFolderByHand)
{
    const QString source = makeSource(2);
    scan(source);
    CopyTaskControllerProbe probe{*task};
    // The probe puts in an empty list of choices, and changed makes the card rebuild from it. An
    // empty list still shows the question, with zero rows.
    probe.setEventChoices({}, ShootEvent{});
    task->setDestinationBase(QUrl::fromLocalFile(dest));
    task->changed();
    settle();
    ASSERT_EQ(card->content(), Content::bookingChoice) << "an empty list still asks";
    EXPECT_TRUE(shows(QStringLiteral("0 bookings around this shoot")));
    EXPECT_TRUE(card->findChildren<QAbstractButton *>(QStringLiteral("bookingRow")).isEmpty());
    screenshot("booking-empty");
    // Declining every booking marks the name as given by hand and keeps a non-empty folder name,
    // so the task can still copy.
    click(QStringLiteral("None of these \u2014 I'll name it myself"));
    EXPECT_EQ(card->content(), Content::setUp);
    EXPECT_TRUE(task->manualFolderName);
    EXPECT_FALSE(task->folderName().isEmpty());
}

TEST_F(TaskCard, PresetMenuAppliesAPresetToTheTask)
{
    SettingsPreset wedding;
    wedding.name = QStringLiteral("Wedding");
    wedding.destinationPath = dest;
    SettingsPreset studio;
    studio.name = QStringLiteral("Studio");
    AppSettings::shared().set(settingkeys::presets, {wedding, studio});
    // The active name is stored in lower case. The menu button shows it as stored, but neither
    // action is checked, because the match with Wedding is case sensitive.
    AppSettings::shared().set(settingkeys::activePresetName, QStringLiteral("wedding"));
    settle();
    auto *menuButton = find<taskcard::PresetMenuButton>("presetMenu");
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->text(), QStringLiteral("wedding"));
    // The menu's actions are read right after aboutToShow is emitted by hand, which stands in for
    // opening the menu.
    Q_EMIT menuButton->menu()->aboutToShow();
    const auto actions = menuButton->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_FALSE(actions[0]->isChecked()) << "the name differs in letter case";

    scan(makeSource(1));
    // Choosing Wedding after a scan stores its exact name as active and sets the task's base from
    // the preset's destination. It also reads the source again, so the test waits for ready before
    // looking at the button.
    actions[0]->trigger();
    settle();
    EXPECT_EQ(AppSettings::shared().get(settingkeys::activePresetName),
              std::optional<QString>("Wedding"));
    EXPECT_EQ(task->destinationBase(), QUrl::fromLocalFile(dest));
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::ready(); }))
        << "the source is read again";
    settle();
    EXPECT_EQ(menuButton->text(), QStringLiteral("Wedding"));
    screenshot("setup-presets");
    // The presets are cleared so later tests start with no preset menu.
    AppSettings::shared().set(settingkeys::presets, {});
}
