// The sheet's state without a window: step numbers per run mode, the hand-off folders, the card
// test, the folder-name suggestion on the application's clock, the start against a real
// application state on real folders, the task limit, and the settings the sheet edits in place.

#include "NewTaskFixture.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "support/EventWait.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace newtasktest {
namespace {

// Keeps the sheet in a member, so it stays alive after open() returns and still takes hand-offs
// that the application state sends while a test runs.
struct NewTaskStateTest : NewTaskFixture {
    std::unique_ptr<NewTaskState> model;

    NewTaskState &open()
    {
        // The assignment builds the new sheet before the old one is destroyed, so for a moment
        // both exist. Tests that need only one sheet to take a hand-off reset model first.
        model = std::make_unique<NewTaskState>(*state, settings);
        // Set before open() so that any suggestion the sheet asks for while opening also goes
        // through this recorder. Each capture window asked for is stored, and the answer is
        // calendarSuggestion as an already finished future.
        model->setSuggest([this](const FileCopier::CaptureWindow &window) {
            askedWindows.append(window);
            return QtFuture::makeReadyFuture(calendarSuggestion);
        });
        model->open();
        // Lets queued work and the ready suggestion land, so callers see the settled sheet.
        settle();
        return *model;
    }

    // A snapshot of what the sheet shows. Comparing it whole checks visibility and numbering in
    // one assertion. Note that name holds canStart(), not a visibility flag of its own.
    struct Steps {
        bool chooser, source, destination, name;
        int sourceNumber, destinationNumber, nameNumber, advancedNumber;
        friend bool operator==(const Steps &, const Steps &) = default;
    };
    // The order here must match the order of the Steps fields: chooser, source, destination
    // section, start, then the four step numbers.
    static Steps steps(const NewTaskState &m)
    {
        return {m.showsChooser(),     m.showsSourceStep(),   m.showsDestinationSection(),
                m.canStart(),         m.sourceStepNumber(),  m.destinationStepNumber(),
                m.folderStepNumber(), m.advancedStepNumber()};
    }
};

TEST_F(NewTaskStateTest, WithoutPresetsTheSheetOpensInManualModeOnTheDefaultDestination)
{
    // The default destination is stored before open(), because the sheet reads it when it opens.
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    NewTaskState &m = open();
    ASSERT_EQ(m.mode(), NewTaskState::TaskMode::manual());
    EXPECT_EQ(m.destinationURL(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("Photos"))));
    // No source yet: neither the destination step nor the name step.
    EXPECT_EQ(steps(m), (Steps{false, true, false, false, 1, 2, 3, 4}));
    // Once a source is chosen in manual mode, the destination section and start both appear. The
    // numbers stay 1 to 4 because no chooser takes step 1.
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    EXPECT_EQ(steps(m), (Steps{false, true, true, true, 1, 2, 3, 4}));

    // With the default cleared, the next sheet opens with no destination at all rather than an
    // empty URL.
    settings.set(sk::destinationPath, QString());
    NewTaskState &empty = open();
    EXPECT_EQ(empty.destinationURL(), std::nullopt);
}

TEST_F(NewTaskStateTest, StepsFollowTheRunMode)
{
    const QString shoots = folder.filePath(QStringLiteral("Shoots"));
    addPresets({preset(QStringLiteral("Weddings"), shoots), preset(QStringLiteral("Loose"))});
    NewTaskState &m = open();
    // With presets stored, the chooser shows and takes step 1, so the source becomes 2.
    // Destination and name both report 3 because no destination step is counted.
    EXPECT_EQ(steps(m), (Steps{true, false, false, false, 2, 3, 3, 4}));

    // A preset with a destination: no destination step, the name is step 3.
    m.choosePreset(settings.get(sk::presets).at(0));
    EXPECT_EQ(m.mode(), NewTaskState::TaskMode::preset(QStringLiteral("Weddings")));
    // Choosing a preset also records its name as the active preset in settings.
    EXPECT_EQ(settings.get(sk::activePresetName), QStringLiteral("Weddings"));
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    EXPECT_EQ(steps(m), (Steps{false, true, false, true, 2, 3, 3, 4}));

    // "Change" clears source and destination and brings the chooser back.
    m.resetMode();
    EXPECT_EQ(steps(m), (Steps{true, false, false, false, 2, 3, 3, 4}));
    EXPECT_EQ(m.sourceURL(), std::nullopt);
    EXPECT_EQ(m.destinationURL(), std::nullopt);

    // A preset without one: the destination step (3) shows once a source is chosen, and goes
    // again when a destination is picked in it.
    m.choosePreset(settings.get(sk::presets).at(1));
    // A preset without a destination counts a destination step before any source is chosen. That
    // pushes the name to 4 and advanced to 5, although the section itself only shows at the next
    // step.
    EXPECT_EQ(steps(m), (Steps{false, true, false, false, 2, 3, 4, 5}));
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    EXPECT_EQ(steps(m), (Steps{false, true, true, false, 2, 3, 4, 5}));
    m.chooseDestination(emptyFolder(QStringLiteral("Out")));
    // Once a destination is picked, the step stops counting and numbering falls back to 2, 3, 3,
    // 4, as for a preset that carries one.
    EXPECT_EQ(steps(m), (Steps{false, true, false, true, 2, 3, 3, 4}));

    // Manual afterwards: the default destination, which choosing one above remembered.
    m.resetMode();
    m.chooseManual();
    // Choosing Out above also stored it as the default destination path, so manual mode starts
    // there.
    EXPECT_EQ(m.destinationURL(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("Out"))));
}

TEST_F(NewTaskStateTest, PresetSummaries)
{
    NewTaskState &m = open();
    // A preset with no destination, mirrors or clouds, and no clouds in settings, reads as the
    // fallback text.
    EXPECT_EQ(m.presetSummary(preset(QStringLiteral("Bare"))), QStringLiteral("Saved settings"));
    CloudDestination cloud;
    // The cloud count comes from the settings list and not from the preset. Three stored
    // destinations give "3 cloud" for both presets below.
    settings.set(sk::cloudDestinations, {cloud, CloudDestination(), CloudDestination()});
    // The destination shows as its last path component. The mirror count and cloud count follow,
    // joined by a middle dot.
    EXPECT_EQ(m.presetSummary(preset(QStringLiteral("Work"), QStringLiteral("/media/Work/Shoots"),
                                     {QStringLiteral("/a"), QStringLiteral("/b")})),
              QStringLiteral("→ Shoots · 2 mirror(s) · 3 cloud"));
    EXPECT_EQ(m.presetSummary(preset(QStringLiteral("Bare"))), QStringLiteral("3 cloud"));
}

TEST_F(NewTaskStateTest, CardSpaceTexts)
{
    const qint64 gb = 1000LL * 1000 * 1000;
    struct Case {
        std::optional<qint64> total, available;
        const char *text;
    };
    // Used space is total minus available, in decimal units (gb is ten to the ninth). So 64 GB
    // minus (64 − 12.3) GB shows 12.3 GB. Unknown free space counts as a full card. An unknown or
    // zero total gives the fallback text.
    const Case cases[] = {
        {64 * gb, 64 * gb - 12'300'000'000LL, "12.3 GB of 64 GB used"},
        {64 * gb, std::nullopt, "64 GB of 64 GB used"},
        {std::nullopt, 5 * gb, "Memory card"},
        {0, 0, "Memory card"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewTaskState::cardSpaceText(c.total, c.available), QString::fromUtf8(c.text));
    // A path with no volume behind it also gives the fallback text.
    EXPECT_EQ(NewTaskState::cardSpaceText(QUrl::fromLocalFile(QStringLiteral("/no/such/card"))),
              QStringLiteral("Memory card"));
}

// Only the root of a mounted card is a card; a folder on it, or any other folder, is a folder.
TEST_F(NewTaskStateTest, HandOffSourceIsACardOnlyAtTheCardRoot)
{
    // mountCard yields the card root. onCard is a folder one level below it.
    const QUrl card = mountCard(QStringLiteral("EOS_DIGITAL"));
    const QUrl onCard = QUrl::fromLocalFile(card.toLocalFile() + QStringLiteral("/DCIM"));
    const QUrl plain = emptyFolder(QStringLiteral("Photos"));
    struct Case {
        QUrl source;
        bool isCard;
    };
    // Each case hands a source and destination to the application state before a fresh sheet
    // opens.
    for (const Case &c : {Case{card, true}, Case{onCard, false}, Case{plain, false}}) {
        SCOPED_TRACE(c.source.toLocalFile().toStdString());
        model.reset(); // the last sheet is closed: it takes nothing more
        // Set before open(), so the sheet takes them on opening rather than by a later signal.
        state->setPendingTaskSource(c.source);
        state->setPendingTaskDestination(plain);
        NewTaskState &m = open();
        EXPECT_EQ(m.sourceURL(), c.source);
        EXPECT_EQ(m.sourceIsCard(), c.isCard);
        EXPECT_EQ(m.isSelectedCard(card), c.isCard);
        // Taking a hand-off clears both pending values, so no other sheet can take them again.
        EXPECT_EQ(state->pendingTaskSource(), std::nullopt);
        EXPECT_EQ(state->pendingTaskDestination(), std::nullopt);
        // The run-mode choice (manual, no default destination) replaces the handed destination.
        EXPECT_EQ(m.destinationURL(), std::nullopt);
    }
    // A picked folder goes through the same test.
    NewTaskState &m = open();
    // A folder picked by hand gets the same card-root test as a handed source.
    m.chooseFolder(onCard);
    EXPECT_FALSE(m.sourceIsCard());
    m.chooseFolder(card);
    EXPECT_TRUE(m.sourceIsCard());
    // cards() lists the one card mounted in this test.
    EXPECT_EQ(m.cards(), QList<QUrl>{card});
}

TEST_F(NewTaskStateTest, HandOffArrivingWhileOpenIsTaken)
{
    addPresets({preset(QStringLiteral("Weddings"))});
    NewTaskState &m = open();
    m.chooseManual();
    const QUrl source = photoFolder(QStringLiteral("Handed"));
    const QUrl destination = emptyFolder(QStringLiteral("There"));
    // Pending values set while a sheet is open reach it at once and are cleared from the
    // application state.
    state->setPendingTaskSource(source);
    EXPECT_EQ(m.sourceURL(), source);
    EXPECT_FALSE(m.sourceIsCard());
    EXPECT_EQ(state->pendingTaskSource(), std::nullopt);
    state->setPendingTaskDestination(destination);
    EXPECT_EQ(m.destinationURL(), destination);
    EXPECT_EQ(state->pendingTaskDestination(), std::nullopt);
    // With a source and a destination both filled in manual mode, the task can start.
    EXPECT_TRUE(m.canStart());
}

TEST_F(NewTaskStateTest, DatedDefaultNameOnTheApplicationsClock)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    NewTaskState &m = open();
    // Selecting a card asks for a name suggestion. settle() lets the ready future's result arrive.
    m.selectCard(mountCard(QStringLiteral("EOS_DIGITAL")));
    settle();
    // The clock of the application state: 1 May 2024, noon.
    EXPECT_EQ(m.folderName(), QStringLiteral("2024-05-01 EOS_DIGITAL"));
    EXPECT_EQ(m.prefillName(), m.folderName());
    EXPECT_FALSE(m.suggesting());
    // Exactly one suggestion request is made for the one card selection.
    ASSERT_EQ(askedWindows.size(), 1);
    // The hour that ends now.
    EXPECT_EQ(askedWindows[0].end, timers->now());
    // The window asked about is the hour that ends at the application clock's now.
    EXPECT_EQ(askedWindows[0].start, timers->now().addSecs(-3600));
    // With no source name, the dated default falls back to "Copy".
    EXPECT_EQ(NewTaskState::datedDefaultName(timers->now(), std::nullopt),
              QStringLiteral("2024-05-01 Copy"));
}

// The application's own naming service, with no calendar to ask, gives the dated default.
TEST_F(NewTaskStateTest, NamingServiceWithoutBookingsGivesTheDatedDefault)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->setPendingTaskSource(photoFolder(QStringLiteral("EOS_DIGITAL")));
    // Built without setSuggest, so the sheet uses its own naming service and answers
    // asynchronously. waitUntil polls until suggesting() turns false.
    NewTaskState m(*state, settings);
    m.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m.suggesting(); }));
    EXPECT_EQ(m.folderName(), QStringLiteral("2024-05-01 EOS_DIGITAL"));
}

TEST_F(NewTaskStateTest, SuggestionRefillsItsOwnNameButNeverATypedOne)
{
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    // The template mixes the date, the suggested name and a naming field. The venue value comes
    // from the suggestion's field map.
    settings.set(sk::folderNameTemplate, QStringLiteral("{date} {name} {venue}"));
    NamingField venue;
    venue.label = QStringLiteral("Venue");
    settings.set(sk::namingFields, {venue});
    calendarSuggestion =
        NamingService::Suggestion{QStringLiteral("Ada Wedding"),
                                  QStringLiteral("Calendar"),
                                  std::nullopt,
                                  {{QStringLiteral("venue"), QStringLiteral("Mill")}}};
    NewTaskState &m = open();
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    settle();
    EXPECT_EQ(m.folderName(), QStringLiteral("2024-05-01 Ada Wedding Mill"));

    // The step comes into view again: the sheet's own name is refreshed.
    timers->advance(48h);
    m.resetMode();
    m.chooseManual();
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    settle();
    EXPECT_EQ(m.folderName(), QStringLiteral("2024-05-03 Ada Wedding Mill"));

    // A typed name stays.
    m.setFolderName(QStringLiteral("Mine"));
    m.resetMode();
    m.chooseManual();
    m.chooseFolder(photoFolder(QStringLiteral("Shoot")));
    settle();
    EXPECT_EQ(m.folderName(), QStringLiteral("Mine"));
    // A typed name also stops the asking: three source choices made only two requests.
    EXPECT_EQ(askedWindows.size(), 2);

    // An emptied field is filled again.
    m.setFolderName(QString());
    // Once the field is emptied, an explicit request fills it again, still on the shifted clock.
    m.suggestFolderName();
    settle();
    EXPECT_EQ(m.folderName(), QStringLiteral("2024-05-03 Ada Wedding Mill"));
}

// The whole road from the sheet: the task is listed, pointed at the chosen folders, waits for its
// scan, starts on the application's clock and copies into the typed folder.
TEST_F(NewTaskStateTest, StartTaskCopiesThroughTheApplicationState)
{
    NewTaskState &m = open();
    const QUrl source = photoFolder(QStringLiteral("Card"));
    const QUrl destination = emptyFolder(QStringLiteral("Shoots"));
    m.chooseFolder(source);
    m.chooseDestination(destination);
    settle();
    // Leading and trailing whitespace, the tab included, is trimmed before the name reaches the
    // task.
    m.setFolderName(QStringLiteral("  Ada Wedding\t"));
    ASSERT_EQ(m.startTask(), NewTaskState::StartOutcome::started);

    ASSERT_EQ(state->tasks().size(), 1);
    CopyTaskController *task = state->tasks().first().get();
    EXPECT_EQ(task->destinationBase(), destination);
    EXPECT_EQ(task->folderName(), QStringLiteral("Ada Wedding"));
    // A typed name marks the task's folder name as manual.
    EXPECT_TRUE(task->manualFolderName);
    EXPECT_EQ(task->sourceURL(), source);
    EXPECT_FALSE(task->isCardSource());
    // A task started from the sheet is set to start by itself once its scan ends.
    EXPECT_TRUE(task->autoStarting());

    // Each poll moves the fake clock half a second so the task's timers fire. The loop also ends
    // on failed, so a failure is reported at once instead of waiting for the timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        timers->advance(500ms);
        const TaskPhase::Kind kind = task->phase().kind();
        return kind == TaskPhase::Kind::done || kind == TaskPhase::Kind::failed;
    }));
    // On a mismatch, the phase label is printed to show why the task stopped.
    EXPECT_EQ(task->phase(), TaskPhase::done()) << task->phase().label().toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(destination.toLocalFile() + QStringLiteral("/Ada Wedding/IMG_0001.JPG")));
}

TEST_F(NewTaskStateTest, OnlyATypedNameIsHandedToTheTask)
{
    const QUrl destination = emptyFolder(QStringLiteral("Shoots"));
    struct Case {
        const char *typed; // nullptr: leave the sheet's own suggestion
        bool manual;
        const char *name;
    };
    // Neither an untouched suggestion nor a name of only spaces is handed over. Only real typed
    // text is, trimmed and marked manual.
    const Case cases[] = {
        {nullptr, false, ""},
        {"   ", false, ""},
        {"Typed ", true, "Typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "suggestion");
        // Each case opens a new sheet while tasks pile up in the application state, so last() is
        // this case's task.
        NewTaskState &m = open();
        m.chooseFolder(photoFolder(QStringLiteral("Card")));
        m.chooseDestination(destination);
        settle();
        // The sheet already holds a suggested name before anything is typed.
        EXPECT_FALSE(m.folderName().isEmpty());
        if (c.typed)
            m.setFolderName(QString::fromLatin1(c.typed));
        ASSERT_EQ(m.startTask(), NewTaskState::StartOutcome::started);
        // Before its scan ends the task has no name but a typed one.
        CopyTaskController *task = state->tasks().last().get();
        EXPECT_EQ(task->manualFolderName, c.manual);
        EXPECT_EQ(task->folderName(), QString::fromLatin1(c.name));
    }
}

TEST_F(NewTaskStateTest, AtFiveTasksNothingStartsAndThePresetStaysUnapplied)
{
    addPresets({preset(QStringLiteral("Weddings"), folder.filePath(QStringLiteral("Shoots")))});
    NewTaskState &m = open();
    m.choosePreset(settings.get(sk::presets).first());
    m.chooseFolder(photoFolder(QStringLiteral("Card")));
    // Four tasks (maxTasks − 1) still leave room, so start stays enabled with its normal help
    // text.
    for (int i = 0; i < AppState::maxTasks - 1; ++i)
        ASSERT_NE(state->makeTask(std::nullopt, false), nullptr);
    EXPECT_TRUE(m.startEnabled());
    EXPECT_EQ(m.startHelp(), QStringLiteral("Start copying"));

    // The fifth task reaches the limit, and the help text names the maximum.
    ASSERT_NE(state->makeTask(std::nullopt, false), nullptr);
    EXPECT_FALSE(m.startEnabled());
    EXPECT_TRUE(m.atTaskLimit());
    EXPECT_EQ(m.startHelp(), QStringLiteral("Maximum of 5 tasks"));
    // Clearing the active preset first lets the last check show that a refused start did not apply
    // the preset again.
    settings.set(sk::activePresetName, std::nullopt);
    EXPECT_EQ(m.startTask(), NewTaskState::StartOutcome::taskLimit);
    EXPECT_EQ(state->tasks().size(), AppState::maxTasks);
    EXPECT_EQ(settings.get(sk::activePresetName), std::nullopt);
}

TEST_F(NewTaskStateTest, DestinationsAreRememberedAndMirrorsRemovedByPath)
{
    NewTaskState &m = open();
    // Eight recent destinations are already stored.
    settings.set(sk::recentDestinations,
                 {QStringLiteral("/r1"), QStringLiteral("/r2"), QStringLiteral("/r3"),
                  QStringLiteral("/r4"), QStringLiteral("/r5"), QStringLiteral("/r6"),
                  QStringLiteral("/r7"), QStringLiteral("/r8")});
    const QUrl out = emptyFolder(QStringLiteral("Out"));
    m.chooseDestination(out);
    EXPECT_EQ(settings.get(sk::destinationPath), out.toLocalFile());
    // After choosing, the list still holds eight entries, with the new path first.
    EXPECT_EQ(settings.get(sk::recentDestinations).size(), 8);
    EXPECT_EQ(settings.get(sk::recentDestinations).first(), out.toLocalFile());

    for (const char *path : {"/m/a", "/m/b", "/m/c", "/m/b"})
        m.addMirror(QString::fromLatin1(path));
    EXPECT_EQ(settings.get(sk::extraDestinations), (QStringList{"/m/a", "/m/b", "/m/c"}));
    settings.set(sk::mirrorKinds, {{QStringLiteral("/m/a"), {QStringLiteral("raw")}},
                                   {QStringLiteral("/m/b"), {QStringLiteral("jpeg")}}});
    // A row drawn for /m/c while /m/a goes elsewhere: its removal still removes /m/c.
    m.removeMirror(QStringLiteral("/m/a"));
    m.removeMirror(QStringLiteral("/m/c"));
    EXPECT_EQ(settings.get(sk::extraDestinations), QStringList{QStringLiteral("/m/b")});
    // The mirror kinds entry of each removed path goes with it, while /m/b keeps its own.
    EXPECT_EQ(settings.get(sk::mirrorKinds),
              (MirrorKinds{{QStringLiteral("/m/b"), {QStringLiteral("jpeg")}}}));
    // A path that is gone already changes nothing.
    m.removeMirror(QStringLiteral("/m/c"));
    EXPECT_EQ(settings.get(sk::extraDestinations), QStringList{QStringLiteral("/m/b")});
}

TEST_F(NewTaskStateTest, RemovingACloudDestinationDropsItsSecret)
{
    NewTaskState &m = open();
    CloudDestination kept, gone;
    kept.name = QStringLiteral("Kept");
    gone.name = QStringLiteral("Gone");
    settings.set(sk::cloudDestinations, {kept, gone});
    // Requires no error from the keychain. The secret is stored under the text form of the
    // destination's id.
    ASSERT_EQ(setKeychainString(QStringLiteral("secret"), text::uuidText(gone.id)), std::nullopt);
    m.removeCloudDestination(gone.id);
    EXPECT_EQ(settings.get(sk::cloudDestinations), QList<CloudDestination>{kept});
    EXPECT_FALSE(keychainItemExists(text::uuidText(gone.id)));
    // Without a keyring item it is removed all the same.
    m.removeCloudDestination(kept.id);
    EXPECT_TRUE(settings.get(sk::cloudDestinations).isEmpty());
}

TEST_F(NewTaskStateTest, DateShiftStaysInBoundsAndResets)
{
    NewTaskState &m = open();
    // Out-of-range values are clamped: days to 365, hours to −23 and minutes to −59.
    m.setTimeShiftDays(400);
    m.setTimeShiftHours(-24);
    m.setTimeShiftMinutes(-60);
    EXPECT_EQ(settings.get(sk::timeShiftDays), 365);
    EXPECT_EQ(settings.get(sk::timeShiftHours), -23);
    EXPECT_EQ(settings.get(sk::timeShiftMinutes), -59);
    m.setTimeShiftDays(1);
    // One day minus 23 hours minus 59 minutes: 86400 − 82800 − 3540 = 60 seconds.
    EXPECT_EQ(settings.timeShiftSeconds(), 86400.0 - 23 * 3600 - 59 * 60);
    m.resetDateShift();
    EXPECT_EQ(settings.timeShiftSeconds(), 0.0);
    // Reset writes a zero integer to the underlying store rather than removing the key.
    EXPECT_EQ(store.value(QStringLiteral("timeShiftDays")), QVariant(qint64(0)));
    // Zero and positive values get a plus sign, and negatives keep their minus.
    for (const auto &[value, text] : {std::pair{0, "+0"}, {3, "+3"}, {-2, "-2"}})
        EXPECT_EQ(NewTaskState::signedNumber(value), QString::fromLatin1(text));
}

} // namespace
} // namespace newtasktest
