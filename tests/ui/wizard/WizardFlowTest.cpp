// The wizard's shell: where it starts, the Back history, the Next button's label and rule, what
// Next does on each step, the skip, and the close button.
#include "WizardFixture.h"

#include "ui/wizard/ProgressCapsules.h"
#include "ui/wizard/WizardSteps.h"

#include <QToolButton>

using namespace wizardtest;
using wizard::CalendarChoice;
using wizard::PresetChoice;

// Each case builds its own world in its own scope. With no presets the wizard opens on Welcome;
// with one it opens on the preset list, and Next stays disabled until something on that list is
// chosen.
TEST(WizardFlow, StartsOnPresetsWhenAnyExistElseOnWelcome)
{
    {
        WizardWorld world;
        auto view = world.open();
        EXPECT_EQ(view->wizardState().step, Step::welcome);
        EXPECT_EQ(view->titleText(), QStringLiteral("Welcome"));
        EXPECT_FALSE(view->backButton()->isVisible());
        EXPECT_TRUE(view->nextButton()->isEnabled());
    }
    {
        WizardWorld world;
        world.addPreset(QStringLiteral("Wedding"));
        auto view = world.open();
        EXPECT_EQ(view->wizardState().step, Step::presetChoice);
        EXPECT_EQ(view->titleText(), QStringLiteral("Your presets"));
        EXPECT_FALSE(view->backButton()->isVisible());
        EXPECT_FALSE(view->nextButton()->isEnabled());
        // Writing the state alone is not enough; notify is what makes the view re-run the Next
        // rule.
        view->wizardState().presetChoiceSelection = PresetChoice::newPreset();
        view->wizardState().notify();
        EXPECT_TRUE(view->nextButton()->isEnabled());
    }
}

TEST(WizardFlow, StepsHaveRawValuesAndTitles)
{
    // Thirteen steps, with raw values 0 to 12; a value outside that range, here -1 and 13, gives
    // an empty optional rather than a step.
    EXPECT_EQ(wizard::allSteps().size(), 13);
    EXPECT_EQ(wizard::stepFromRaw(0), Step::presetChoice);
    EXPECT_EQ(wizard::stepFromRaw(12), Step::savePreset);
    EXPECT_FALSE(wizard::stepFromRaw(-1));
    EXPECT_FALSE(wizard::stepFromRaw(13));
    EXPECT_EQ(wizard::stepTitle(Step::calendarPreview), QStringLiteral("Your next booking"));
    EXPECT_EQ(wizard::stepTitle(Step::copying), QStringLiteral("Rename your files"));
}

// The Next rule is checked through canAdvance on a bare WizardContext over a fresh state, with no
// view shown; the context's last member is a callback that does nothing.
TEST(WizardFlow, NextRulePerStep)
{
    struct Case {
        const char *what;
        Step step;
        std::function<void(WizardWorld &, wizard::WizardState &)> set;
        bool enabled;
    };
    const auto nothing = [](WizardWorld &, wizard::WizardState &) {};
    // The destination only has to be non-empty, so three spaces enable Next, while a preset name
    // made only of blanks does not.
    const std::vector<Case> cases = {
        {"no preset choice", Step::presetChoice, nothing, false},
        {"edit choice", Step::presetChoice,
         [](WizardWorld &, wizard::WizardState &s) { s.presetChoiceSelection = PresetChoice::edit("A"); },
         true},
        {"welcome", Step::welcome, nothing, true},
        {"no calendar choice", Step::calendarSource, nothing, false},
        {"calendar app without access", Step::calendarSource,
         [](WizardWorld &, wizard::WizardState &s) { s.calendarChoice = CalendarChoice::eventKit; },
         true},
        {"feed with a link", Step::calendarSource,
         [](WizardWorld &, wizard::WizardState &s) {
             s.calendarChoice = CalendarChoice::ics;
             // Spaces in front and a no-break space behind still count as a link, so Next is
             // enabled.
             s.icsURL = QStringLiteral("  https://example.invalid/cal.ics\u00a0");
         },
         true},
        {"feed with a bare file name", Step::calendarSource,
         [](WizardWorld &, wizard::WizardState &s) {
             s.calendarChoice = CalendarChoice::ics;
             // A bare file name is not taken for a feed link.
             s.icsURL = QStringLiteral("calendar.ics");
         },
         false},
        {"feed with no link", Step::calendarSource,
         [](WizardWorld &, wizard::WizardState &s) { s.calendarChoice = CalendarChoice::ics; },
         false},
        {"feed link that does not parse", Step::calendarSource,
         [](WizardWorld &, wizard::WizardState &s) {
             s.calendarChoice = CalendarChoice::ics;
             // A link that does not parse leaves Next disabled.
             s.icsURL = QStringLiteral("ht tp://bad host/");
         },
         false},
        {"events loading", Step::calendarPreview,
         [](WizardWorld &, wizard::WizardState &s) { s.loadingEvents = true; }, false},
        {"events loaded", Step::calendarPreview, nothing, true},
        {"no destination", Step::destination, nothing, false},
        {"destination of spaces", Step::destination,
         [](WizardWorld &w, wizard::WizardState &) { w.settings.set(sk::destinationPath, "   "); },
         true},
        {"name of spaces", Step::savePreset,
         [](WizardWorld &, wizard::WizardState &s) { s.presetName = QStringLiteral(" \t "); },
         false},
        {"a name", Step::savePreset, nothing, true},
    };
    // A fresh world for each case, so a setting written by one case, such as the destination of
    // spaces, does not reach the next.
    for (const Case &c : cases) {
        WizardWorld world;
        wizard::WizardState state;
        wizard::SetupWizardServices services = world.services();
        wizard::WizardContext context{world.state, world.settings, state, services, [] {}};
        state.step = c.step;
        c.set(world, state);
        EXPECT_EQ(wizard::canAdvance(context), c.enabled) << c.what;
    }
}

// The label follows whether the booking index points at a candidate: none gives "Continue", one
// candidate at index 0 gives the booking question, and the last step says "Save & Finish".
TEST(WizardFlow, NextLabelFollowsTheBookingShown)
{
    WizardWorld world;
    wizard::WizardState state;
    wizard::SetupWizardServices services = world.services();
    wizard::WizardContext context{world.state, world.settings, state, services, [] {}};
    state.step = Step::calendarPreview;
    EXPECT_EQ(wizard::nextButtonTitle(context), QStringLiteral("Continue"));
    ShootEvent booking;
    booking.title = QStringLiteral("Smith Wedding");
    state.candidates = {booking};
    EXPECT_EQ(wizard::nextButtonTitle(context), QStringLiteral("Yes, that's a booking"));
    // With one candidate, index 1 is past the last of them, so there is no booking to ask about
    // and the label goes back to "Continue".
    state.candidateIndex = 1;
    EXPECT_EQ(wizard::nextButtonTitle(context), QStringLiteral("Continue"));
    state.step = Step::savePreset;
    EXPECT_EQ(wizard::nextButtonTitle(context), QStringLiteral("Save & Finish"));
    state.step = Step::welcome;
    EXPECT_EQ(wizard::nextButtonTitle(context), QStringLiteral("Continue"));
}

// The twelve steps after the preset list, in the order Next walks them when the calendar app is
// chosen; Back must give them back in reverse.
TEST(WizardFlow, NextWalksTheCalendarPathAndBackRetracesIt)
{
    WizardWorld world;
    auto view = world.open();
    auto &state = view->wizardState();
    const QList<Step> path = {Step::welcome,     Step::calendarSource, Step::calendarPreview,
                              Step::notAShoot,   Step::namingInfo,     Step::nameOrder,
                              Step::naming,      Step::destination,    Step::fileTypes,
                              Step::copying,     Step::afterCopy,      Step::savePreset};
    // Choosing the calendar app and a destination beforehand keeps Next enabled on the calendar
    // and destination steps, which would otherwise stop the walk.
    state.calendarChoice = CalendarChoice::eventKit;
    world.settings.set(sk::destinationPath, world.folder.filePath(QStringLiteral("Shoots")));
    // Eleven presses, from Welcome to the save step; Back is visible after each.
    for (int i = 0; i + 1 < path.size(); ++i) {
        ASSERT_EQ(state.step, path[i]);
        WizardWorld::pressNext(*view);
        EXPECT_EQ(state.step, path[i + 1]);
        EXPECT_EQ(view->titleText(), wizard::stepTitle(path[i + 1]));
        EXPECT_TRUE(view->backButton()->isVisible());
    }
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Save & Finish"));
    // Eleven clicks on Back return to Welcome, where Back is hidden; Save & Finish was never
    // pressed, so no preset exists.
    for (int i = path.size() - 1; i > 0; --i) {
        view->backButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(state.step, path[i - 1]);
    }
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_TRUE(world.settings.get(sk::presets).isEmpty());
}

TEST(WizardFlow, SkipGoesToTheDestinationAndBackReturnsToTheCalendar)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::pressNext(*view);
    ASSERT_EQ(view->wizardState().step, Step::calendarSource);
    // The skip goes from the calendar straight to the destination, yet it still leaves the
    // calendar step in the history, so Back returns there.
    wizard::skipCalendar(view->context());
    QApplication::processEvents();
    EXPECT_EQ(view->wizardState().step, Step::destination);
    view->backButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(view->wizardState().step, Step::calendarSource);
}

// Leaving the preset list with each kind of choice. A new preset proposes "Everyday" unless a
// preset of that name exists in any case, then "New preset", even when that is taken too; editing
// takes an existing preset's exact name and applies its destination; editing a name missing in
// that exact case proposes a new name and applies nothing.
TEST(WizardFlow, LeavingThePresetChoice)
{
    struct Case {
        const char *what;
        QStringList presets;
        std::optional<PresetChoice> choice;
        QString proposedName;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"new, no clash", {"Wedding"}, PresetChoice::newPreset(), "Everyday", false},
        {"new, clash in another case", {"everyday"}, PresetChoice::newPreset(), "New preset", false},
        {"new, both names taken", {"EVERYDAY", "New preset"}, PresetChoice::newPreset(),
         "New preset", false},
        {"edit an existing preset", {"Wedding", "Portrait"}, PresetChoice::edit("Portrait"),
         "Portrait", true},
        {"edit a preset that is gone", {"Everyday"}, PresetChoice::edit("Portrait"), "New preset",
         false},
        {"edit is case-sensitive", {"portrait"}, PresetChoice::edit("Portrait"), "Everyday", false},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        for (const QString &name : c.presets)
            world.addPreset(name, QStringLiteral("/Volumes/") + name);
        // A destination unlike every preset's "/Volumes/<name>" shows whether the chosen preset's
        // settings were applied.
        world.settings.set(sk::destinationPath, QStringLiteral("/elsewhere"));
        auto view = world.open();
        auto &state = view->wizardState();
        ASSERT_EQ(state.step, Step::presetChoice) << c.what;
        state.presetChoiceSelection = c.choice;
        // A candidate and a name part are put in so the test can see that leaving the list empties
        // both.
        state.candidates = {ShootEvent{}};
        state.nameParts = {wizard::NamePart{}};
        state.notify();
        WizardWorld::pressNext(*view);
        EXPECT_EQ(state.step, Step::calendarSource) << c.what;
        EXPECT_EQ(state.presetName, c.proposedName) << c.what;
        EXPECT_EQ(world.settings.get(sk::destinationPath),
                  c.applied ? QStringLiteral("/Volumes/") + c.proposedName
                            : QStringLiteral("/elsewhere"))
            << c.what;
        // The calendar state starts again from the settings.
        EXPECT_TRUE(state.candidates.isEmpty()) << c.what;
        EXPECT_TRUE(state.nameParts.isEmpty()) << c.what;
    }
}

// The chosen tokens are joined with " - "; an empty order gives "{date}".
TEST(WizardFlow, NameOrderWritesTheTemplate)
{
    struct Case {
        QStringList tokens;
        QString folderTemplate;
    };
    const std::vector<Case> cases = {
        {{}, "{date}"},
        {{"{date}", "{name}"}, "{date} - {name}"},
        {{"{name}", "{type}", "{email}"}, "{name} - {type} - {email}"},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        auto view = world.open();
        WizardWorld::onStep(*view, Step::nameOrder);
        view->wizardState().nameParts.clear();
        for (const QString &token : c.tokens)
            view->wizardState().nameParts.append(wizard::NamePart{QUuid::createUuid(), token, token, {}});
        WizardWorld::pressNext(*view);
        EXPECT_EQ(view->wizardState().step, Step::naming);
        EXPECT_EQ(world.settings.get(sk::folderNameTemplate), c.folderTemplate);
        // The template reaches the backing store under its own key too, not only the settings
        // object.
        EXPECT_EQ(world.store.value(QStringLiteral("folderNameTemplate")).toString(),
                  c.folderTemplate);
    }
}

// A destination written while on the step is still there after the close button hides the wizard,
// and no preset is saved.
TEST(WizardFlow, CloseKeepsWhatWasChosenAndSavesNoPreset)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::destination);
    world.settings.set(sk::destinationPath, QStringLiteral("/srv/shoots"));
    view->closeButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/srv/shoots"));
    EXPECT_TRUE(world.settings.get(sk::presets).isEmpty());
    EXPECT_EQ(view->closeButton()->toolTip(),
              QStringLiteral("Skip setup — you can run it again from the Wizard button on the "
                             "home screen"));
}

// For each current step exactly one capsule is wider than 8, and the capsules are filled up to and
// including the current one; on the save step, raw value 12, all 13 are filled.
TEST(WizardFlow, ProgressCapsules)
{
    using wizard::ProgressCapsules;
    for (Step current : wizard::allSteps()) {
        int wide = 0;
        int filled = 0;
        for (Step capsule : wizard::allSteps()) {
            wide += ProgressCapsules::capsuleWidth(capsule, current) > 8 ? 1 : 0;
            filled += ProgressCapsules::isFilled(capsule, current) ? 1 : 0;
        }
        EXPECT_EQ(wide, 1);
        EXPECT_EQ(filled, wizard::rawValue(current) + 1);
    }
    // On the path from the presets, "Welcome" is filled once passed although never shown.
    EXPECT_TRUE(ProgressCapsules::isFilled(Step::welcome, Step::calendarSource));
    EXPECT_TRUE(ProgressCapsules::isFilled(Step::presetChoice, Step::savePreset));
}

TEST(WizardScreens, EveryStepInTheSheet)
{
    // Screenshots only on request; otherwise the test is skipped, not failed.
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "screenshots not wanted";
    WizardWorld world;
    auto view = world.open();
    for (Step step : wizard::allSteps()) {
        WizardWorld::onStep(*view, step);
        // File names carry the step's raw value in two zero-padded digits, from shell-00 to
        // shell-12.
        shoot(*view, QStringLiteral("shell-%1").arg(wizard::rawValue(step), 2, 10, QLatin1Char('0')));
    }
}
