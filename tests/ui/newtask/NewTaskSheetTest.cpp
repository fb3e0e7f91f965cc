// The sheet as the user meets it: which steps show with which texts and numbers per run mode,
// the controls acting on the real application state and settings, the task limit in the footer,
// and a rendering of every step.

#include "NewTaskFixture.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/CloudDestinationLabel.h"
#include "ui/newtask/NewTaskParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

namespace newtasktest {
namespace {

struct NewTaskSheetTest : NewTaskFixture {
    uitest::ScriptedDialogs dialogs;

    // The cloud form factory is static on NewTaskSheet, so it outlives any one sheet; clearing it
    // after each test keeps a fake form installed by one test out of the next, including the
    // button check in CloudButtonWaitsForTheHostsForm.
    void TearDown() override { NewTaskSheet::setCloudFormFactory(nullptr); }

    // Gives the step number a header shows, or -1 when the header is missing; find has already
    // recorded that failure, so the -1 only spares the caller a null dereference and makes the
    // comparison fail as well.
    static int headerNumber(const QWidget &sheet, const char *name)
    {
        const auto *header = find<NewTaskStepHeader>(sheet, name);
        return header ? header->number() : -1;
    }

    // Clicks only a button the user could see. An ASSERT inside this void helper returns from the
    // helper alone, so the calling test carries on after the failure is recorded. The settle
    // afterwards lets rows the click replaced be deleted before the next check.
    static void click(QWidget &sheet, const char *name)
    {
        auto *button = find<QAbstractButton>(sheet, name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisibleTo(&sheet)) << name;
        button->click();
        settle();
    }

    // The sheet, and the whole scrolled column at its full height, so every step is seen.
    static void look(NewTaskSheet &sheet, const QString &name)
    {
        uitest::saveScreenshot(sheet, name);
        // The steps image is rendered only once a mode is chosen. It is 480 wide and as tall as
        // the content's size hint, so the part below the scroll fold is drawn too.
        auto *content = sheet.findChild<QWidget *>(QStringLiteral("formContent"));
        if (content && sheet.model().mode())
            uitest::saveScreenshot(*content, name + QStringLiteral("-steps"),
                                   QSize(480, content->sizeHint().height()));
    }

    CloudDestination cloud(const QString &name, const QString &bucket, const QString &prefix)
    {
        CloudDestination made;
        made.name = name;
        made.bucket = bucket;
        made.prefix = prefix;
        return made;
    }
};

TEST_F(NewTaskSheetTest, WithoutPresetsTheFormOpensWithTheSourceAsStepOne)
{
    // With no presets there is no chooser, so the form is the first page and the source is step 1.
    // The later sections stay hidden and Copy! stays disabled until a source and a destination
    // exist.
    auto sheet = openSheet();
    EXPECT_FALSE(shows(*sheet, "chooserPage"));
    EXPECT_TRUE(shows(*sheet, "formPage"));
    EXPECT_FALSE(shows(*sheet, "modeRow"));
    EXPECT_EQ(headerNumber(*sheet, "sourceHeader"), 1);
    EXPECT_TRUE(shows(*sheet, "noCards"));
    EXPECT_EQ(find<QLabel>(*sheet, "noCards")->text(),
              QStringLiteral("No memory cards detected right now."));
    const auto *folderRow = find<NewTaskSourceRow>(*sheet, "folderSourceRow");
    EXPECT_EQ(folderRow->title(), QStringLiteral("Select folder to copy"));
    EXPECT_TRUE(folderRow->subtitle().isEmpty());
    EXPECT_FALSE(folderRow->isSelected());
    for (const char *later : {"destinationSection", "nameSection", "advancedSection"})
        EXPECT_FALSE(shows(*sheet, later)) << later;
    const auto *start = find<AccentButtonStyle>(*sheet, "startButton");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->text(), QStringLiteral("Copy!"));
    EXPECT_EQ(start->toolTip(), QStringLiteral("Start copying"));
    EXPECT_FALSE(shows(*sheet, "limitReason"));
    look(*sheet, QStringLiteral("NewTask-1-manual-empty"));

    // A folder picked in the open panel: the destination step (2) asks for a folder.
    dialogs.chooseNext(photoFolder(QStringLiteral("Shoot")).toLocalFile());
    click(*sheet, "folderSourceRow");
    // Two settles run in turn: the scripted panel's answer is delivered first, then the fixture's
    // settle flushes the rows the sheet rebuilt from that answer.
    uitest::ScriptedDialogs::settle();
    settle();
    // Exactly one panel was asked for, the source picker, and its title is the one checked.
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].panel.title, QStringLiteral("Choose what to copy"));
    EXPECT_EQ(folderRow->title(), QStringLiteral("Shoot"));
    EXPECT_TRUE(folderRow->isSelected());
    EXPECT_TRUE(shows(*sheet, "destinationSection"));
    // With no preset step ahead of them, the source is 1 and the destination 2.
    EXPECT_EQ(headerNumber(*sheet, "destinationHeader"), 2);
    EXPECT_EQ(find<QLabel>(*sheet, "destinationTitle")->text(),
              QStringLiteral("No destination chosen"));
    EXPECT_EQ(find<NewTaskElidedLabel>(*sheet, "destinationPath")->text(),
              QStringLiteral("Pick where shoots are stored"));
    const auto *choose = find<AccentButtonStyle>(*sheet, "chooseDestination");
    EXPECT_EQ(choose->text(), QStringLiteral("Choose…"));
    // The button is prominent only while no destination is chosen. After a choice its text turns
    // to "Change…" and it loses the accent.
    EXPECT_TRUE(choose->prominent());
    EXPECT_FALSE(shows(*sheet, "nameSection"));
    look(*sheet, QStringLiteral("NewTask-2-manual-no-destination"));

    // The destination, in the user's home: its name and its "~" path; the button changes.
    const QString home = QDir::homePath() + QStringLiteral("/Pictures/Shoots");
    // The destination is made under the real home directory rather than the temporary folder,
    // because the path label shortens only paths under home to "~".
    QDir().mkpath(home);
    dialogs.chooseNext(home);
    click(*sheet, "chooseDestination");
    uitest::ScriptedDialogs::settle();
    settle();
    EXPECT_EQ(find<QLabel>(*sheet, "destinationTitle")->text(), QStringLiteral("Shoots"));
    EXPECT_EQ(find<NewTaskElidedLabel>(*sheet, "destinationPath")->text(),
              QStringLiteral("~/Pictures/Shoots"));
    EXPECT_EQ(choose->text(), QStringLiteral("Change…"));
    EXPECT_FALSE(choose->prominent());
    // The choice is written to the settings, not kept only in the sheet.
    EXPECT_EQ(settings.get(sk::destinationPath), home);
    EXPECT_EQ(headerNumber(*sheet, "nameHeader"), 3);
    EXPECT_EQ(headerNumber(*sheet, "advancedHeader"), 4);
    EXPECT_TRUE(start->isEnabled());
    // The default folder name is a date prefix followed by the source folder's name, here
    // "2024-05-01" and "Shoot". The card test expects the same date prefix with the card's name.
    EXPECT_EQ(find<QLineEdit>(*sheet, "folderNameField")->text(),
              QStringLiteral("2024-05-01 Shoot"));
    look(*sheet, QStringLiteral("NewTask-3-manual-ready"));
}

TEST_F(NewTaskSheetTest, PresetsOpenOnTheChooserAndNumberTheStepsFromTwo)
{
    const QString shoots = folder.filePath(QStringLiteral("Shoots"));
    // The first preset has a destination and two mirrors; the second has neither. The single cloud
    // destination lives in the settings, and both summaries count it as "1 cloud".
    addPresets({preset(QStringLiteral("Weddings"), shoots,
                       {QStringLiteral("/media/Backup"), QStringLiteral("/media/Second")}),
                preset(QStringLiteral("Street, no destination"))});
    settings.set(sk::cloudDestinations,
                 {cloud(QStringLiteral("Backblaze"), QStringLiteral("photos"), QString())});
    auto sheet = openSheet();
    EXPECT_TRUE(shows(*sheet, "chooserPage"));
    const auto rows = sheet->findChildren<NewTaskPresetRow *>(QStringLiteral("presetRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Weddings"));
    // Summary traced: "→ Shoots" is the destination folder's last part, "2 mirror(s)" counts the
    // two extra destinations, and "1 cloud" counts the settings list, all joined by " · ". The
    // second preset has no destination or mirrors, so only "1 cloud" is left.
    EXPECT_EQ(rows[0]->summary(), QStringLiteral("→ Shoots · 2 mirror(s) · 1 cloud"));
    EXPECT_EQ(rows[1]->summary(), QStringLiteral("1 cloud"));
    look(*sheet, QStringLiteral("NewTask-4-chooser"));

    rows[0]->click();
    settle();
    EXPECT_TRUE(shows(*sheet, "formPage"));
    EXPECT_TRUE(shows(*sheet, "modeRow"));
    EXPECT_EQ(find<QLabel>(*sheet, "modeText")->text(), QStringLiteral("Preset: Weddings"));
    // The chooser was page one, so the source becomes step 2.
    EXPECT_EQ(headerNumber(*sheet, "sourceHeader"), 2);
    dialogs.chooseNext(photoFolder(QStringLiteral("Card")).toLocalFile());
    click(*sheet, "folderSourceRow");
    uitest::ScriptedDialogs::settle();
    settle();
    // Weddings brings its own destination, so that section stays hidden and name and advanced take
    // steps 3 and 4.
    EXPECT_FALSE(shows(*sheet, "destinationSection"));
    EXPECT_EQ(headerNumber(*sheet, "nameHeader"), 3);
    EXPECT_EQ(headerNumber(*sheet, "advancedHeader"), 4);
    look(*sheet, QStringLiteral("NewTask-5-preset-ready"));

    click(*sheet, "changeMode");
    EXPECT_TRUE(shows(*sheet, "chooserPage"));
    // changeMode goes back to the chooser. Picking the second preset resets the folder row, so the
    // earlier source does not carry over.
    sheet->findChildren<NewTaskPresetRow *>(QStringLiteral("presetRow"))[1]->click();
    settle();
    EXPECT_EQ(find<QLabel>(*sheet, "modeText")->text(),
              QStringLiteral("Preset: Street, no destination"));
    EXPECT_EQ(find<NewTaskSourceRow>(*sheet, "folderSourceRow")->title(),
              QStringLiteral("Select folder to copy"));
    // chooseFolder on the model sets the source directly, with no open panel.
    sheet->model().chooseFolder(photoFolder(QStringLiteral("Card")));
    settle();
    EXPECT_TRUE(shows(*sheet, "destinationSection"));
    // This preset has no destination, so the section shows again, numbered 3 after the source at
    // 2.
    EXPECT_EQ(headerNumber(*sheet, "destinationHeader"), 3);
    look(*sheet, QStringLiteral("NewTask-6-preset-without-destination"));
}

// A photographer with many presets still reaches each of them and the manual copy.
TEST_F(NewTaskSheetTest, ManyPresetsStayReachable)
{
    QList<SettingsPreset> presets;
    // Nine presets crowd the chooser. The last row and the manual card must each be at least their
    // size-hint height, so crowding scrolls them rather than squashing them.
    for (int i = 1; i <= 9; ++i)
        presets.append(preset(QStringLiteral("Preset %1").arg(i)));
    addPresets(presets);
    auto sheet = openSheet();
    look(*sheet, QStringLiteral("NewTask-4b-chooser-many"));
    const auto rows = sheet->findChildren<NewTaskPresetRow *>(QStringLiteral("presetRow"));
    ASSERT_EQ(rows.size(), 9);
    for (const QWidget *widget :
         {static_cast<const QWidget *>(rows.last()),
          static_cast<const QWidget *>(find<QWidget>(*sheet, "manualCard"))})
        EXPECT_GE(widget->height(), widget->sizeHint().height())
            << widget->objectName().toStdString();
}

TEST_F(NewTaskSheetTest, CardsAreListedWithTheirSpaceAndSelected)
{
    // mountCard returns the card's root, not the DCIM folder inside it, and that root is what the
    // model reports as its source once the row is chosen.
    const QUrl card = mountCard(QStringLiteral("EOS_DIGITAL"));
    mountCard(QStringLiteral("NIKON_Z6"));
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    auto sheet = openSheet();
    const auto rows = sheet->findChildren<NewTaskSourceRow *>(QStringLiteral("cardSourceRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(shows(*sheet, "noCards"));
    EXPECT_EQ(rows[0]->title(), QStringLiteral("EOS_DIGITAL"));
    // The space figure depends on the disk the test runs on, so only the " used" suffix is
    // checked.
    EXPECT_TRUE(rows[0]->subtitle().endsWith(QStringLiteral(" used")))
        << rows[0]->subtitle().toStdString();
    // Choosing one card deselects the other card and the folder row.
    rows[0]->click();
    settle();
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_FALSE(rows[1]->isSelected());
    EXPECT_FALSE(find<NewTaskSourceRow>(*sheet, "folderSourceRow")->isSelected());
    EXPECT_TRUE(sheet->model().sourceIsCard());
    EXPECT_EQ(sheet->model().sourceURL(), card);
    EXPECT_EQ(find<QLineEdit>(*sheet, "folderNameField")->text(),
              QStringLiteral("2024-05-01 EOS_DIGITAL"));
    look(*sheet, QStringLiteral("NewTask-7-card-selected"));
}

TEST_F(NewTaskSheetTest, MirrorsAndCloudDestinationsAreEditedInTheSettings)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    // Three mirrors, of which only B carries kinds ("raw"), and two clouds, one with a prefix and
    // one without.
    settings.set(sk::extraDestinations,
                 {QStringLiteral("/media/A/Mirror"), QStringLiteral("/media/B/Mirror"),
                  QStringLiteral("/media/C/Mirror")});
    settings.set(sk::mirrorKinds, {{QStringLiteral("/media/B/Mirror"), {QStringLiteral("raw")}}});
    const CloudDestination offloads =
        cloud(QStringLiteral("Studio B2"), QStringLiteral("photos"), QStringLiteral("offloads"));
    settings.set(sk::cloudDestinations, {offloads, cloud(QStringLiteral("Archive"),
                                                         QStringLiteral("archive"), QString())});
    int formsMade = 0;
    std::function<void()> formDone;
    // The factory stands in for the host's cloud form. It counts the forms made and keeps the done
    // callback, so the test can finish the form later by calling formDone.
    NewTaskSheet::setCloudFormFactory(
        [&](AppSettings &, std::function<void()> done, QWidget *parent) {
            ++formsMade;
            formDone = std::move(done);
            auto *form = new QLabel(QStringLiteral("Cloud destination form"), parent);
            form->setObjectName(QStringLiteral("fakeCloudForm"));
            return form;
        });
    // A pending source set before the sheet opens is taken up as the source, so the destination
    // section shows straight away.
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    auto sheet = openSheet();
    ASSERT_TRUE(shows(*sheet, "destinationSection"));

    auto mirrors = sheet->findChildren<QWidget *>(QStringLiteral("mirrorRow"));
    ASSERT_EQ(mirrors.size(), 3);
    const auto addresses = sheet->findChildren<QLabel *>(QStringLiteral("cloudAddress"));
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(addresses[0]->text(), QStringLiteral("s3://photos/offloads"));
    EXPECT_EQ(addresses[1]->text(), QStringLiteral("s3://archive"));
    look(*sheet, QStringLiteral("NewTask-8-mirrors-and-clouds"));

    // The second of three goes with its kinds; the others keep their order.
    mirrors[1]->findChild<QAbstractButton *>(QStringLiteral("removeMirror"))->click();
    settle();
    // Removing B also drops its entry in mirrorKinds. That entry was the only one, so the map ends
    // empty while A and C keep their order.
    EXPECT_EQ(settings.get(sk::extraDestinations),
              (QStringList{QStringLiteral("/media/A/Mirror"), QStringLiteral("/media/C/Mirror")}));
    EXPECT_TRUE(settings.get(sk::mirrorKinds).isEmpty());
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("mirrorRow")).size(), 2);

    // Three answers are queued in turn. D is new and is appended; A is already listed, so the list
    // is unchanged; std::nullopt adds nothing. The result is A, C, D.
    dialogs.chooseNext(QStringLiteral("/media/D/Mirror"));
    click(*sheet, "addMirror");
    dialogs.chooseNext(QStringLiteral("/media/A/Mirror"));
    click(*sheet, "addMirror");
    dialogs.chooseNext(std::nullopt);
    click(*sheet, "addMirror");
    uitest::ScriptedDialogs::settle();
    settle();
    EXPECT_EQ(dialogs.requests().last().panel.title,
              QStringLiteral("Every card also copies into a shoot folder inside this location"));
    EXPECT_EQ(settings.get(sk::extraDestinations),
              (QStringList{QStringLiteral("/media/A/Mirror"), QStringLiteral("/media/C/Mirror"),
                           QStringLiteral("/media/D/Mirror")}));

    // The cloud form opens inline, closes on a second press or when it is done.
    EXPECT_FALSE(shows(*sheet, "cloudFormCard"));
    // The first press makes a form (formsMade 1), the second hides it, and the third makes a fresh
    // one (formsMade 2), so each opening builds a new form. Calling the kept done callback closes
    // it.
    click(*sheet, "addCloud");
    EXPECT_TRUE(shows(*sheet, "fakeCloudForm"));
    look(*sheet, QStringLiteral("NewTask-9-cloud-form"));
    click(*sheet, "addCloud");
    EXPECT_FALSE(shows(*sheet, "cloudFormCard"));
    click(*sheet, "addCloud");
    EXPECT_EQ(formsMade, 2);
    formDone();
    settle();
    EXPECT_FALSE(shows(*sheet, "cloudFormCard"));

    // Removing the first cloud row deletes Studio B2 from the settings and leaves Archive as the
    // one row.
    sheet->findChildren<QWidget *>(QStringLiteral("cloudRow"))[0]
        ->findChild<QAbstractButton *>(QStringLiteral("removeCloud"))
        ->click();
    settle();
    ASSERT_EQ(settings.get(sk::cloudDestinations).size(), 1);
    EXPECT_EQ(settings.get(sk::cloudDestinations)[0].name, QStringLiteral("Archive"));
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("cloudRow")).size(), 1);
}

TEST_F(NewTaskSheetTest, CloudButtonWaitsForTheHostsForm)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    auto sheet = openSheet();
    // This test installs no cloud form factory, and the button stays disabled without one.
    EXPECT_FALSE(find<QAbstractButton>(*sheet, "addCloud")->isEnabled());
}

TEST_F(NewTaskSheetTest, CalendarCaptionAndDateShift)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    auto sheet = openSheet();
    ASSERT_TRUE(shows(*sheet, "nameSection"));
    // Traced cases: the calendar flag off with no feeds hides the caption; the flag on shows it;
    // the flag off with one ICS feed shows it again.
    settings.set(sk::useEventKit, false);
    settings.set(sk::icsFeeds, {});
    EXPECT_FALSE(shows(*sheet, "calendarCaption"));
    settings.set(sk::useEventKit, true);
    EXPECT_TRUE(shows(*sheet, "calendarCaption"));
    settings.set(sk::useEventKit, false);
    settings.set(sk::icsFeeds, {ICSFeed()});
    EXPECT_TRUE(shows(*sheet, "calendarCaption"));

    // The date shift panel stays collapsed until the advanced toggle is pressed.
    EXPECT_FALSE(shows(*sheet, "dateShiftPanel"));
    click(*sheet, "advancedToggle");
    EXPECT_TRUE(shows(*sheet, "dateShiftPanel"));
    EXPECT_TRUE(shows(*sheet, "shiftDescription"));
    EXPECT_FALSE(shows(*sheet, "shiftWarning"));
    auto *hours = find<QSpinBox>(*sheet, "shiftHours");
    EXPECT_EQ(hours->text(), QStringLiteral("+0"));
    look(*sheet, QStringLiteral("NewTask-10-advanced"));

    // setValue(22) followed by two stepUp calls ends at 23, not 24, so the hours box stops at 23.
    // The text carries an explicit sign, as in "+23".
    hours->setValue(22);
    hours->stepUp();
    hours->stepUp();
    EXPECT_EQ(settings.get(sk::timeShiftHours), 23);
    EXPECT_EQ(hours->text(), QStringLiteral("+23"));
    // One step down from 0 minutes gives -1, which is stored as it is. With a shift set, the
    // warning replaces the description.
    find<QSpinBox>(*sheet, "shiftMinutes")->stepDown();
    EXPECT_EQ(settings.get(sk::timeShiftMinutes), -1);
    EXPECT_FALSE(shows(*sheet, "shiftDescription"));
    EXPECT_TRUE(shows(*sheet, "shiftWarning"));
    look(*sheet, QStringLiteral("NewTask-11-advanced-shifted"));

    // Reset zeroes both hours and minutes, so the total shift in seconds is 0.0 and the
    // description returns.
    click(*sheet, "resetShift");
    EXPECT_EQ(settings.timeShiftSeconds(), 0.0);
    EXPECT_EQ(hours->text(), QStringLiteral("+0"));
    EXPECT_TRUE(shows(*sheet, "shiftDescription"));
    click(*sheet, "advancedToggle");
    EXPECT_FALSE(shows(*sheet, "dateShiftPanel"));
}

TEST_F(NewTaskSheetTest, StartClosesTheSheetWithATaskListed)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    auto sheet = openSheet();
    auto *field = find<QLineEdit>(*sheet, "folderNameField");
    // Select-all then typing replaces the default name. The model holds "Ada " with its trailing
    // space, while the task created by Return is named "Ada", so the name is trimmed when the task
    // starts. Return in the field accepts the dialog.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Ada "));
    EXPECT_EQ(sheet->model().folderName(), QStringLiteral("Ada "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(state->tasks().size(), 1);
    EXPECT_EQ(state->tasks()[0]->folderName(), QStringLiteral("Ada"));
}

// At five tasks the footer says why nothing starts, and the sheet stays open.
TEST_F(NewTaskSheetTest, TaskLimitIsShownAndTheSheetStaysOpen)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    // maxTasks - 1 tasks leave room for exactly one more, so Start is still enabled here.
    for (int i = 0; i < AppState::maxTasks - 1; ++i)
        state->makeTask(std::nullopt, false);
    auto sheet = openSheet();
    auto *start = find<AccentButtonStyle>(*sheet, "startButton");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(shows(*sheet, "limitReason"));

    // This task reaches the limit. The texts give the limit as 5, and they must agree with
    // AppState::maxTasks.
    state->makeTask(std::nullopt, false);
    settle();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), QStringLiteral("Maximum of 5 tasks"));
    EXPECT_TRUE(shows(*sheet, "limitReason"));
    EXPECT_EQ(find<QLabel>(*sheet, "limitReason")->text(), QStringLiteral("Maximum of 5 tasks"));
    look(*sheet, QStringLiteral("NewTask-12-task-limit"));
    // At the limit, Return neither closes the sheet nor adds a task.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(state->tasks().size(), AppState::maxTasks);

    // Removing any one task re-enables Start, so the footer follows the task count while the sheet
    // is open.
    state->removeTask(state->tasks().last().get());
    settle();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(shows(*sheet, "limitReason"));
}

TEST_F(NewTaskSheetTest, HandOffArrivingWhileOpenFillsTheSource)
{
    auto sheet = openSheet();
    const QString handed = QDir::homePath() + QStringLiteral("/Exports/Handed");
    QDir().mkpath(handed);
    // A hand-off arriving while the sheet is open is consumed: the pending source goes back to
    // std::nullopt, and the folder row takes its name and "~" path.
    state->setPendingTaskSource(QUrl::fromLocalFile(handed));
    settle();
    const auto *row = find<NewTaskSourceRow>(*sheet, "folderSourceRow");
    EXPECT_EQ(row->title(), QStringLiteral("Handed"));
    EXPECT_EQ(row->subtitle(), QStringLiteral("~/Exports/Handed"));
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(state->pendingTaskSource(), std::nullopt);
    EXPECT_TRUE(shows(*sheet, "destinationSection"));
}

// Rows made after the sheet was built still come where they are read, before the footer.
TEST_F(NewTaskSheetTest, TabOrderFollowsReadingOrder)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    mountCard(QStringLiteral("EOS_DIGITAL"));
    settings.set(sk::extraDestinations, {QStringLiteral("/media/A/Mirror")});
    state->setPendingTaskSource(photoFolder(QStringLiteral("Shoot")));
    auto sheet = openSheet();
    QStringList order;
    QWidget *widget = find<QWidget>(*sheet, "formClose");
    // The walk follows the focus chain from formClose for at most 400 steps, so a chain that loops
    // back still ends. Each visible, Tab-focusable, named widget is recorded once, at the first
    // time it is met.
    for (int step = 0; step < 400 && widget; ++step) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(sheet.get()) &&
            !widget->objectName().isEmpty() && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    // cardSourceRow, removeMirror and addMirror come from rows built after the sheet, yet each
    // must still come before the footer's cancelButton.
    const QStringList expected = {"formClose",         "cardSourceRow",  "folderSourceRow",
                                  "chooseDestination", "removeMirror",   "addMirror",
                                  "folderNameField",   "advancedToggle", "cancelButton"};
    QStringList seen;
    // Only the expected names are compared, in the order they were met, so other stops in between
    // do not fail the test.
    for (const QString &name : order)
        if (expected.contains(name))
            seen << name;
    EXPECT_EQ(seen, expected) << order.join(QLatin1Char(' ')).toStdString();
}

TEST_F(NewTaskSheetTest, EscapeAndTheCloseButtonsCloseWithoutATask)
{
    addPresets({preset(QStringLiteral("Weddings"))});
    // Each way of closing gets a fresh sheet. A preset exists, so the chooser opens first and
    // holds chooserClose. formClose and cancelButton sit on the form, so manual mode is chosen
    // before clicking them, while Escape goes to the sheet itself.
    for (const char *how : {"escape", "chooserClose", "formClose", "cancelButton"}) {
        SCOPED_TRACE(how);
        auto sheet = openSheet();
        if (QByteArray(how) == "escape") {
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        } else {
            if (QByteArray(how) != "chooserClose")
                sheet->model().chooseManual();
            settle();
            click(*sheet, how);
        }
        settle();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
    }
    // None of the four ways of closing left a task behind.
    EXPECT_TRUE(state->tasks().isEmpty());
}

} // namespace
} // namespace newtasktest
