// The Backup tool against a real scheduler on a fake clock, with jobs running on real folders:
// each status's text and buttons, the running chips, run and pause, the preview count (and its
// late result once the view is gone), the editor's refusal of clashing folders, and renderings.
#include "ui/backup/BackupScheduleView.h"

#include "../../backup/SchedulerFixture.h"
#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "platform/ThreadPriority.h"
#include "support/QtPrinters.h"
#include "ui/AccessibilityWalk.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/backup/BackupJobCard.h"
#include "ui/backup/BackupJobEditor.h"
#include "ui/backup/BackupListText.h"
#include "ui/backup/BackupWidgets.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/StatChip.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace {

using backuptest::local;
using backuptest::writeFile;

class BackupScheduleViewTest : public backuptest::SchedulerFixture {
protected:
    // The constructor passes the scheduler fixture's backup environment into an otherwise quiet
    // app environment rooted at the temporary folder. Every view built later therefore shares the
    // one scheduler that m_state owns.
    BackupScheduleViewTest()
    {
        AppState::Environment environment = quietAppEnvironment(dir.path());
        environment.backups = this->environment;
        m_state = std::make_unique<AppState>(settings, environment, QStringList{QStringLiteral("tarnwick-copy")});
    }
    // Returns the same scheduler the view drives, so a test can act on runs, or inspect them, as
    // the cards see them.
    BackupScheduler &live() { return m_state->backupScheduler(); }
    // Each call builds a fresh view over the shared state. Showing it at a fixed 720×600 lays out
    // its children, which the isVisibleTo checks and the screenshots need.
    std::unique_ptr<BackupScheduleView> makeView()
    {
        auto view = std::make_unique<BackupScheduleView>(*m_state, settings);
        view->resize(720, 600);
        view->show();
        return view;
    }
    // Cards are named "jobCard" plus their index, so index 0 is the first job given to setJobs. A
    // missing card gives null, which the tests use to check an empty or shrunk list.
    static BackupJobCard *card(BackupScheduleView &view, int index)
    {
        return view.findChild<BackupJobCard *>(QStringLiteral("jobCard%1").arg(index));
    }
    static QString text(QWidget *within, const char *name)
    {
        auto *label = within->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Lists the visible accent buttons in findChildren order and marks prominent ones with a
    // trailing "*". For example, a prominent "Retry" gives "Retry*".
    static QStringList buttons(QWidget *within)
    {
        QStringList names;
        for (auto *button : within->findChildren<AccentButtonStyle *>())
            if (button->isVisibleTo(within))
                names.append(button->text() + (button->prominent() ? QStringLiteral("*") : QString()));
        return names;
    }
    static QStringList chips(QWidget *within)
    {
        QStringList texts;
        for (auto *chip : within->findChildren<StatChip *>())
            if (chip->isVisibleTo(within))
                texts.append(chip->text());
        return texts;
    }
    // Only the first visible accent button whose text matches exactly is clicked. With none, a
    // non-fatal failure is recorded and the test carries on.
    static void click(QWidget *within, const QString &name)
    {
        for (auto *button : within->findChildren<AccentButtonStyle *>())
            if (button->isVisibleTo(within) && button->text() == name) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << name.toStdString();
    }

    std::unique_ptr<AppState> m_state;
};

} // namespace

TEST_F(BackupScheduleViewTest, StatusTextsAndButtons)
{
    // This clock also places the Done job's lastCompleted two hours back, which gives its "2 hours
    // ago" text.
    const QDateTime now = timers->now(); // 12:00
    BackupJob scheduled = plainJob();
    scheduled.name = QStringLiteral("Scheduled");
    // The 13–14 window lies ahead of the 12:00 clock, so the card should show its next run at
    // 13:00.
    scheduled.startHour = 13;
    scheduled.endHour = 14;
    // Each copy takes a fresh id, so setJobs receives six distinct jobs that share the copied
    // fields.
    BackupJob off = scheduled;
    off.id = QUuid::createUuid();
    off.name = QStringLiteral("Switched off");
    off.enabled = false;
    BackupJob manual = plainJob();
    manual.id = QUuid::createUuid();
    manual.name = QStringLiteral("Manual");
    manual.manualOnly = true;
    // runOnMount adds "PLUG-IN" to the schedule text, as the third row expects. Done resets it
    // below so that its schedule reads plain "MANUAL".
    manual.runOnMount = true;
    BackupJob done = manual;
    done.id = QUuid::createUuid();
    done.name = QStringLiteral("Done");
    done.runOnMount.reset();
    done.lastCompleted = now.addSecs(-2 * 3600);
    BackupJob paused = scheduled;
    paused.id = QUuid::createUuid();
    paused.name = QStringLiteral("Paused");
    // This job is both two-way and plug-in, so the fifth row expects the "TWO-WAY SYNC" badge and
    // a schedule ending in "· PLUG-IN".
    paused.mode = QStringLiteral("twoway");
    paused.runOnMount = true;
    BackupJob broken = plainJob();
    broken.id = QUuid::createUuid();
    broken.name = QStringLiteral("Broken");
    // A file where the destination folder should be: the run cannot start and fails.
    writeFile(dir.path() + QStringLiteral("/Blocked"), "not a folder");
    broken.destinationPaths = {dir.path() + QStringLiteral("/Blocked")};
    CloudDestination cloud;
    cloud.name = QStringLiteral("B2");
    // One known cloud destination and one id with no entry in settings. The expected paths text
    // names only "B2".
    broken.cloudDestinationIDs = {cloud.id, QUuid::createUuid()};
    settings.set(settingkeys::cloudDestinations, {cloud});
    // The order of this list fixes card indexes 0 to 5.
    setJobs({scheduled, off, manual, done, paused, broken});

    auto view = makeView();
    // Stopping this job through the live scheduler after the view is shown puts it in the
    // out-of-time state that card 4 reads.
    live().stopJob(paused.id);
    // The broken job's run fails on the file in place of its destination, so its card offers only
    // a prominent Retry.
    click(card(*view, 5), QStringLiteral("Run now"));

    struct Row {
        QString schedule;
        QString status;
        QStringList buttons;
        QString badge;
    };
    // The next-run time is formatted with the same shortTime helper the view uses, so the
    // expectation does not fix a time format.
    const QString next = backuplist::shortTime(local(2024, 5, 1, 13, 0));
    // One row for each of cards 0 to 4. The switched-off job is expected to read "Paused". Card 5
    // is checked apart, since its status carries an error text.
    const QList<Row> rows{
        {"13:00 – 14:00", "Next run at " + next, {"Preview", "Run now"}, "ONE-WAY SYNC"},
        {"13:00 – 14:00", "Paused", {"Preview", "Run now"}, "ONE-WAY SYNC"},
        {"MANUAL · PLUG-IN", "Runs when you say so", {"Preview", "Run now"}, "ONE-WAY SYNC"},
        {"MANUAL", "Backed up 2 hours ago", {"Preview", "Run again"}, "ONE-WAY SYNC"},
        {"13:00 – 14:00 · PLUG-IN", "Ran out of time — resuming at the scheduled time of " + next,
         {"Continue now*"}, "TWO-WAY SYNC"},
    };
    for (int i = 0; i < rows.size(); ++i) {
        BackupJobCard *shown = card(*view, i);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(text(shown, "scheduleText"), rows[i].schedule) << i;
        EXPECT_EQ(text(shown, "statusText"), rows[i].status) << i;
        EXPECT_EQ(buttons(shown), rows[i].buttons) << i;
        EXPECT_EQ(shown->findChild<BackupBadge *>()->text(), rows[i].badge) << i;
    }
    EXPECT_EQ(buttons(card(*view, 5)), QStringList{"Retry*"});
    // fullText is compared rather than the shown text, so elision at this width cannot change the
    // result. The destination appears by folder name and the cloud by its name after a cloud sign.
    EXPECT_EQ(card(*view, 5)->findChild<ElidedLabel *>(QStringLiteral("pathsText"))->fullText(),
              broken.sourcePath + QStringLiteral("  →  Blocked · \u2601\uFE0E B2"));
    EXPECT_TRUE(text(card(*view, 5), "statusText").contains("is a file, not a folder"));
    EXPECT_TRUE(card(*view, 4)->findChild<ElidedLabel *>(QStringLiteral("pathsText"))->fullText().contains("⇄"));
    auto *add = view->findChild<AccentButtonStyle *>(QStringLiteral("addJob"));
    // With jobs listed, Add job is not prominent; the empty-list test checks the opposite.
    EXPECT_FALSE(add->prominent());
    uitest::saveScreenshot(*view, QStringLiteral("BackupList-states"), QSize(720, 1100));

    // "Continue now" runs the paused job through the scheduler, outside its window.
    click(card(*view, 4), QStringLiteral("Continue now"));
    // After Continue now, the job is no longer in the scheduler's paused-out-of-time set.
    EXPECT_FALSE(live().pausedOutOfTime().contains(paused.id));
}

TEST_F(BackupScheduleViewTest, EmptyListShowsOnlyTheProminentAddButton)
{
    auto view = makeView();
    auto *add = view->findChild<AccentButtonStyle *>(QStringLiteral("addJob"));
    ASSERT_NE(add, nullptr);
    // With no jobs at all, Add job becomes the prominent button and no card 0 exists.
    EXPECT_TRUE(add->prominent());
    EXPECT_EQ(card(*view, 0), nullptr);
    uitest::saveScreenshot(*view, QStringLiteral("BackupList-empty"), QSize(720, 300));
}

TEST_F(BackupScheduleViewTest, RunNowShowsFolderChipsAndPauseStopsTheRun)
{
    writeFile(source + QStringLiteral("/Shoot A/a1.jpg"), backuptest::content(1, 4000));
    writeFile(source + QStringLiteral("/Shoot B/b1.jpg"), backuptest::content(2, 5000));
    // The copy of b1.jpg waits at the gate. The run is therefore caught in the second of two
    // folders after a1.jpg has been copied, which gives "Folder 2 of 2" and "1 copied".
    gate.holdMatching = QStringLiteral("b1.jpg");
    BackupJob job = plainJob();
    job.startHour = 13;
    job.endHour = 14;
    setJobs({job});
    auto view = makeView();

    click(card(*view, 0), QStringLiteral("Run now"));
    // Waits until the gate holds a copy, then lets the card redraw from the run's progress before
    // reading it.
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    QApplication::processEvents();
    BackupJobCard *running = card(*view, 0);
    EXPECT_EQ(buttons(running), QStringList{"Pause"});
    const QStringList shown = chips(running);
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], "Folder 2 of 2 · Shoot B");
    // Only the prefix is fixed; the size that follows is not asserted.
    EXPECT_TRUE(shown[1].startsWith("1 copied · ")) << shown[1].toStdString();
    uitest::saveScreenshot(*view, QStringLiteral("BackupList-running"), QSize(720, 300));

    // Pause is pressed while the copy is still held. Once released, the run ends paused and the
    // card shows the out-of-time text with a prominent Continue now.
    click(running, QStringLiteral("Pause"));
    gate.release();
    ASSERT_TRUE(runEnds(job.id));
    QApplication::processEvents();
    EXPECT_EQ(text(card(*view, 0), "statusText"),
              "Ran out of time — resuming at the scheduled time of " +
                  backuplist::shortTime(local(2024, 5, 1, 13, 0)));
    EXPECT_EQ(buttons(card(*view, 0)), QStringList{"Continue now*"});

    // Deleting a running job cancels its run first, without asking.
    click(card(*view, 0), QStringLiteral("Continue now"));
    // Continue now starts the run again, outside its window; wait until the scheduler reports it
    // running.
    ASSERT_TRUE(until([&] { return live().isRunning(job.id); }));
    // The run's controller is checked to exist, so the delete below acts on a live run.
    const auto controller = live().controllers().value(job.id);
    ASSERT_TRUE(controller);
    card(*view, 0)->findChild<QToolButton *>(QStringLiteral("deleteButton"))->click();
    // The job leaves settings as soon as delete is pressed, with no dialog scripted to answer.
    EXPECT_TRUE(settings.get(settingkeys::backupJobs).isEmpty());
    // The cancelled run still has to end before the card goes away on the next event pass.
    ASSERT_TRUE(runEnds(job.id));
    QApplication::processEvents();
    EXPECT_EQ(card(*view, 0), nullptr);
}

TEST_F(BackupScheduleViewTest, RunningChipTexts)
{
    // A default controller and a hand-filled chunk run test the text helpers on their own, with no
    // scheduler involved.
    CopyTaskController controller;
    ChunkRun run;
    run.index = 3;
    run.total = 3;
    run.currentFolder = QStringLiteral("Late");
    run.filesCopied = 4;
    // 2000 bytes reads "2 KB", and later 1000 reads "1 KB", so the expected units are thousands of
    // bytes.
    run.bytesCopied = 2000;
    run.skipped = 2;
    // skipped gives the "2 already there" chip, and one failed folder gives "1 folder(s) skipped".
    run.failedFolders = {QStringLiteral("Bad")};
    const auto texts = [](const backuplist::RunningDetail &detail) {
        QStringList list;
        for (const auto &chip : detail.chips)
            list.append(chip.text);
        return list;
    };
    EXPECT_EQ(texts(backuplist::runningDetail(controller, run)),
              QStringList({"Folder 3 of 3 · Late", "4 copied · 2 KB", "2 already there",
                           "1 folder(s) skipped"}));
    // With no chunk run, the expected chips are a "0/0" count and "Zero KB".
    EXPECT_EQ(texts(backuplist::runningDetail(controller, std::nullopt)),
              QStringList({"0/0", "Zero KB"}));
    EXPECT_EQ(backuplist::previewText(1, 1000), "Next run copies 1 file · 1 KB");
    // Zero files gives the nothing-to-copy sentence instead of a count.
    EXPECT_EQ(backuplist::previewText(0, 0), "Nothing to copy — everything is already there.");
}

TEST_F(BackupScheduleViewTest, PreviewCountsOffTheMainThread)
{
    // Two 3000-byte files give the first job's "2 files · 6 KB".
    writeFile(source + QStringLiteral("/a.jpg"), backuptest::content(1, 3000));
    writeFile(source + QStringLiteral("/b.jpg"), backuptest::content(2, 3000));
    BackupJob job = plainJob();
    job.manualOnly = true;
    // The second job adds a destination, and its expected count doubles to "4 files · 12 KB".
    BackupJob second = job;
    second.id = QUuid::createUuid();
    second.destinationPaths.append(dir.path() + QStringLiteral("/Other"));
    setJobs({job, second});
    auto view = makeView();

    // Both previews start before either can finish. Right after the click, the first still shows
    // the checking text, so the count does not complete inside the click.
    click(card(*view, 0), QStringLiteral("Preview"));
    click(card(*view, 1), QStringLiteral("Preview"));
    EXPECT_TRUE(view->isPreviewing(job.id));
    EXPECT_EQ(text(card(*view, 0), "previewText"), "Checking what would be copied…");
    uitest::saveScreenshot(*view, QStringLiteral("BackupList-previewing"), QSize(720, 400));
    ASSERT_TRUE(until([&] { return !view->isPreviewing(job.id) && !view->isPreviewing(second.id); }));
    EXPECT_EQ(text(card(*view, 0), "previewText"), "Next run copies 2 files · 6 KB");
    EXPECT_EQ(text(card(*view, 1), "previewText"), "Next run copies 4 files · 12 KB");
    uitest::saveScreenshot(*view, QStringLiteral("BackupList-preview"), QSize(720, 400));

    // A run makes the count stale: its job's preview goes when it starts; the other job's stays.
    const auto previewShown = [&](int index) {
        auto *label = card(*view, index)->findChild<QLabel *>(QStringLiteral("previewText"));
        return label && label->isVisibleTo(card(*view, index));
    };
    click(card(*view, 0), QStringLiteral("Run now"));
    ASSERT_TRUE(until([&] { return !previewShown(0); }))
        << text(card(*view, 0), "previewText").toStdString();
    ASSERT_TRUE(runEnds(job.id));
    QApplication::processEvents();
    // Once hidden by a run, the first job's count stays hidden after the run ends, while the
    // second job's count is kept.
    EXPECT_FALSE(previewShown(0)) << "the count does not come back after the run";
    EXPECT_TRUE(previewShown(1));
    EXPECT_EQ(text(card(*view, 1), "previewText"), "Next run copies 4 files · 12 KB");
}

TEST_F(BackupScheduleViewTest, LatePreviewIsDroppedWhenTheViewIsGone)
{
    // Two hundred files give the count some work after the click returns.
    for (int i = 0; i < 200; ++i)
        writeFile(source + QStringLiteral("/f%1.jpg").arg(i), "x");
    BackupJob job = plainJob();
    setJobs({job});
    auto view = makeView();
    click(card(*view, 0), QStringLiteral("Preview"));
    // The view is destroyed while its preview may still be pending.
    view.reset();
    // Waiting on the work pool lets the count finish. The two event passes then deliver its result
    // with no view left. Passing means nothing crashed.
    platform::workPool().waitForDone();
    // The result arrives with nobody to take it; nothing is touched.
    QApplication::processEvents();
    QApplication::processEvents();
    SUCCEED();
}

TEST_F(BackupScheduleViewTest, EditorAddsACloudDestinationThroughItsForm)
{
    std::function<void()> done;
    // The cloud form maker is replaced so no real form is built. The test keeps the onDone
    // callback so it can finish the form itself.
    BackupJobEditor::setCloudFormMaker([&](AppSettings &, QWidget *parent, std::function<void()> onDone) {
        done = std::move(onDone);
        return new QLabel(QStringLiteral("cloud form"), parent);
    });
    auto view = makeView();
    view->startNewJob();
    BackupJobEditor *editor = view->editor();
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addCloud"))->click();
    ASSERT_TRUE(done);
    EXPECT_TRUE(editor->form().showCloudForm);
    CloudDestination added;
    added.name = QStringLiteral("B2");
    added.bucket = QStringLiteral("shoots");
    // The new destination is in settings before done runs. The editor is then expected to tick
    // exactly its id.
    settings.set(settingkeys::cloudDestinations, {added});
    done();
    EXPECT_FALSE(editor->form().showCloudForm);
    EXPECT_EQ(editor->form().cloudIDs, QSet<QUuid>({added.id}));
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-cloud-ticked"), QSize(720, 1100));

    // Cancelled: nothing new to tick. A second press closes the form.
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addCloud"))->click();
    // A second press closes the form that the first press opened.
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addCloud"))->click();
    EXPECT_FALSE(editor->form().showCloudForm);
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addCloud"))->click();
    // Finishing the form with no new destination in settings leaves the single ticked id.
    done();
    EXPECT_EQ(editor->form().cloudIDs.size(), 1);
    // The maker is static, so it is reset here to keep later tests building the real form.
    BackupJobEditor::setCloudFormMaker({});
}

TEST_F(BackupScheduleViewTest, EditorRefusesADestinationInsideTheSource)
{
    // Folder choosers are answered with the paths queued by chooseNext. settle lets each scripted
    // choice land in the editor.
    uitest::ScriptedDialogs dialogs;
    auto view = makeView();
    view->findChild<AccentButtonStyle *>(QStringLiteral("addJob"))->click();
    BackupJobEditor *editor = view->editor();
    ASSERT_TRUE(editor->isOpen());
    auto *save = editor->findChild<AccentButtonStyle *>(QStringLiteral("save"));
    EXPECT_EQ(save->text(), "Save");
    // A new job starts with Save disabled and the name frame asking for attention.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(editor->findChild<BackupAttentionFrame *>(QStringLiteral("nameFrame"))->wantsAttention());
    EXPECT_TRUE(editor->findChild<QLabel *>(QStringLiteral("nameHint"))->isVisibleTo(editor));
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-new"), QSize(720, 1100));

    dialogs.chooseNext(source);
    editor->findChild<AccentButtonStyle *>(QStringLiteral("chooseSource"))->click();
    uitest::ScriptedDialogs::settle();
    // A destination inside the chosen source, which the editor must refuse.
    dialogs.chooseNext(source + QStringLiteral("/Backups"));
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addDestination"))->click();
    uitest::ScriptedDialogs::settle();
    save = editor->findChild<AccentButtonStyle *>(QStringLiteral("save"));
    // The name is suggested from the chosen folders, so the name frame no longer asks for
    // attention. Save stays blocked by the clash instead.
    EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), "Photos → Backups");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(editor->findChild<BackupAttentionFrame *>(QStringLiteral("nameFrame"))->wantsAttention());
    auto *reason = editor->findChild<QLabel *>(QStringLiteral("saveBlockReason"));
    EXPECT_TRUE(reason->isVisibleTo(editor));
    EXPECT_TRUE(reason->text().contains("inside the source")) << reason->text().toStdString();
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-clash"), QSize(720, 1100));

    // Removing the clashing destination and picking the fixture's own destination clears the block
    // and hides its reason.
    editor->findChild<QToolButton *>(QStringLiteral("removeDestination0"))->click();
    dialogs.chooseNext(destination);
    editor->findChild<AccentButtonStyle *>(QStringLiteral("addDestination"))->click();
    uitest::ScriptedDialogs::settle();
    save = editor->findChild<AccentButtonStyle *>(QStringLiteral("save"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(editor->findChild<QLabel *>(QStringLiteral("saveBlockReason"))->isVisibleTo(editor));
    save->click();
    ASSERT_EQ(settings.get(settingkeys::backupJobs).size(), 1);
    EXPECT_EQ(settings.get(settingkeys::backupJobs).first().name, "Photos → Backups")
        << "a suggested name stays once the folders change";
    EXPECT_FALSE(editor->isOpen());
    ASSERT_NE(card(*view, 0), nullptr);

    // Editing shows "Save Changes", the advanced list and the two-way form.
    card(*view, 0)->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
    EXPECT_EQ(editor->findChild<AccentButtonStyle *>(QStringLiteral("save"))->text(), "Save Changes");
    // Form state is set directly, and redraw applies it to the widgets.
    editor->form().selectPreset(QStringLiteral("jpg"));
    editor->form().showTypeAdvanced = true;
    editor->redraw();
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-edit-advanced"), QSize(720, 1300));
    editor->form().mode = QStringLiteral("twoway");
    editor->form().manualOnly = true;
    editor->redraw();
    // A two-way job retitles the third step.
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("stepTitle3"))->text(), "Keep in sync with");
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-twoway-manual"), QSize(720, 1200));
}

namespace {

// The same fixture under another name, to group the focus tests.
class BackupEditorFocus : public BackupScheduleViewTest {};

TEST_F(BackupEditorFocus, TheEditorOpensOnItsFirstControlInViewAndTheFocusStaysWithTheUser)
{
    // Jobs enough that the editor opens below the window's edge.
    QList<BackupJob> jobs;
    // Six jobs push the editor below the bottom edge of the 473-high window, so opening it must
    // scroll.
    for (int i = 0; i < 6; ++i) {
        BackupJob job = plainJob();
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("Archive %1").arg(i + 1);
        jobs.append(job);
    }
    setJobs(jobs);
    uitest::ScriptedDialogs dialogs;
    auto view = makeView();
    view->resize(720, 473);
    // The window is made active so that QApplication reports a focus widget.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // A widget counts as in view only when its whole rectangle lies inside the scroll viewport.
    const auto inView = [scroll](QWidget *widget) {
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(at);
    };
    const auto focused = [] {
        QApplication::processEvents(); // the scroll to the focus comes after the layout
        QWidget *now = QApplication::focusWidget();
        return now ? now->objectName() : QStringLiteral("<none>");
    };
    // Gives focus with the Tab reason and then presses Return, as a keyboard user would.
    const auto press = [](QWidget *control) {
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
    };

    press(view->findChild<AccentButtonStyle *>(QStringLiteral("addJob")));
    // The editor opens with focus on its first control, scrolled into view.
    EXPECT_EQ(focused(), QStringLiteral("mode-backup"));
    EXPECT_TRUE(inView(QApplication::focusWidget()));
    uitest::saveScreenshot(*view, QStringLiteral("BackupEditor-opened-focus"), view->size());

    // A choice pressed from the keyboard redraws the editor; the focus stays on that choice.
    press(view->findChild<QAbstractButton *>(QStringLiteral("mode-twoway")));
    EXPECT_EQ(view->editor()->form().mode, QStringLiteral("twoway"));
    EXPECT_EQ(focused(), QStringLiteral("mode-twoway"));
    // Choosing a folder keeps it on the chooser, named for what it picks.
    dialogs.chooseNext(source);
    press(view->findChild<QAbstractButton *>(QStringLiteral("chooseSource")));
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(focused(), QStringLiteral("chooseSource"));
    EXPECT_EQ(uitest::accessibleName(QApplication::focusWidget()),
              QStringLiteral("Change the first folder"));
    EXPECT_TRUE(inView(QApplication::focusWidget()));

    // Tab reads the editor as it stands: the name field once, after the destinations.
    QStringList order;
    // tabCycle walks the view's focus chain and reports each stop by name.
    for (const uitest::FocusStop &stop : uitest::tabCycle(*view))
        order << stop.name;
    EXPECT_EQ(order.count(QStringLiteral("Name")), 1) << order.join(" | ").toStdString();
    const qsizetype named = order.indexOf(QStringLiteral("Name"));
    ASSERT_GT(named, 0) << order.join(" | ").toStdString();
    // The name field comes directly after the second-folder chooser and after the mode choice.
    EXPECT_EQ(order.at(named - 1), QStringLiteral("Choose the second folder"));
    EXPECT_LT(order.indexOf(QStringLiteral("Two-way sync")), named);

    // Each field brought into view as the keyboard reaches it, the last one too.
    auto *name = view->findChild<QLineEdit *>(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    name->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focused(), QStringLiteral("nameField"));
    EXPECT_TRUE(inView(name));

    // Cancel closes the editor: the focus goes back to "Add job".
    press(view->findChild<AccentButtonStyle *>(QStringLiteral("cancel")));
    EXPECT_FALSE(view->editor()->isOpen());
    // Closing the editor hands focus back to the Add job button.
    EXPECT_EQ(focused(), QStringLiteral("addJob"));

    // A two-way job opens on its kind as Tab reaches it: the chosen one of the two.
    BackupJob twoWay = jobs.first();
    twoWay.mode = QStringLiteral("twoway");
    view->startEditing(twoWay);
    // A job already set to two-way opens with focus on that chosen mode.
    EXPECT_EQ(focused(), QStringLiteral("mode-twoway"));
}

TEST_F(BackupEditorFocus, TheEditorNamesItsControlsApartAndLabelsItsPickers)
{
    uitest::ScriptedDialogs dialogs;
    auto view = makeView();
    view->resize(720, 1100);
    view->startNewJob();
    BackupJobEditor *editor = view->editor();
    editor->form().setSource(source);
    editor->form().addDestination(destination);
    editor->form().showTypeAdvanced = true;
    editor->form().selectPreset(QStringLiteral("raw"));
    editor->redraw();
    QApplication::processEvents();
    // Duplicate names and other problems found among the focusable controls are gathered together;
    // the list should be empty.
    const QList<uitest::FocusStop> stops = uitest::focusableControls(*editor);
    const QStringList found = uitest::sameNames(stops) + uitest::problems(stops);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    // Each of these pickers must have a label, and the files picker reads "Files at a time".
    for (const char *picker : {"verification", "filesAtATime"}) {
        auto *combo = editor->findChild<QWidget *>(QString::fromLatin1(picker));
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(uitest::labelOf(combo).isEmpty()) << picker;
    }
    EXPECT_EQ(uitest::labelOf(editor->findChild<QWidget *>(QStringLiteral("filesAtATime"))),
              QStringLiteral("Files at a time"));
}

} // namespace
