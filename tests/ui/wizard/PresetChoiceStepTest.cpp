// The wizard's opening steps: each preset's one-line summary, the preset cards and their
// selection, and the greeting.
#include "WizardFixture.h"

#include "ui/wizard/PresetChoiceStep.h"
#include "ui/wizard/WizardComponents.h"

#include <QLabel>

using namespace wizardtest;
using wizard::ChoiceCard;
using wizard::PresetChoice;

namespace {

// The cards on show (replaced ones wait hidden for deletion).
QList<ChoiceCard *> cards(SetupWizardView &view)
{
    QList<ChoiceCard *> shown;
    // Replaced cards stay children of the page, hidden, until they are deleted, so only the cards
    // not hidden are counted; otherwise a rebuild would list some cards twice.
    for (ChoiceCard *card : view.page()->findChildren<ChoiceCard *>()) {
        if (!card->isHidden())
            shown << card;
    }
    return shown;
}

ChoiceCard *cardTitled(SetupWizardView &view, const QString &title)
{
    // Returns the first shown card with exactly that title, or null; the deletion test relies on
    // the null to show that a card is gone.
    for (ChoiceCard *card : cards(view)) {
        if (card->title() == title)
            return card;
    }
    return nullptr;
}

QStringList selectedTitles(SetupWizardView &view)
{
    // Collects the titles of the selected cards in display order, so a check against a one-item
    // list proves that exactly one card is selected.
    QStringList titles;
    for (ChoiceCard *card : cards(view)) {
        if (card->isSelected())
            titles << card->title();
    }
    return titles;
}

} // namespace

TEST(PresetChoiceSummary, OneLinePerPreset)
{
    struct Case {
        const char *what;
        QString destination;
        QStringList mirrors;
        int extensions;
        QString summary;
    };
    // The parts are joined by " · ": "→" plus the last folder of the destination, the mirror
    // count, then the file type count, which is always present and never made singular ("1 file
    // types"). An empty destination or no mirrors leaves that part out, so "/media/RAID/Shoots"
    // with two mirrors and 23 types gives "→ Shoots · 2 mirror(s) · 23 file types".
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, 0, "0 file types"},
        {"one type", {}, {}, 1, "1 file types"},
        {"destination, two mirrors", "/media/RAID/Shoots", {"/a", "/b"}, 23,
         "→ Shoots · 2 mirror(s) · 23 file types"},
        {"trailing slash", "/media/RAID/Shoots/", {}, 23, "→ Shoots · 23 file types"},
        {"the root", "/", {"/a"}, 2, "→ / · 1 mirror(s) · 2 file types"},
        {"mirrors without a destination", {}, {"/a"}, 3, "1 mirror(s) · 3 file types"},
    };
    for (const Case &c : cases) {
        SettingsPreset preset;
        preset.name = QStringLiteral("Any");
        preset.destinationPath = c.destination;
        preset.extraDestinations = c.mirrors;
        // The "x0", "x1"… names make each extension distinct, so the count is not affected by any
        // merging of duplicates.
        for (int i = 0; i < c.extensions; ++i)
            preset.allowedExtensions << QStringLiteral("x%1").arg(i);
        EXPECT_EQ(wizard::presetSummary(preset), c.summary) << c.what;
    }
}

TEST(PresetChoiceSummary, LastPathComponent)
{
    // Trailing slashes are ignored, a path made only of slashes gives "/", empty gives empty, a
    // name without slashes comes back unchanged, and spaces inside a name are kept.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/media/RAID/Shoots", "Shoots"}, {"/media/RAID/Shoots//", "Shoots"}, {"/", "/"},
        {"///", "/"},  {"Shoots", "Shoots"}, {"", ""}, {"/Shoots", "Shoots"},
        {"/a/b/", "b"}, {"/a/My Shoots", "My Shoots"},
    };
    for (const auto &[path, last] : cases)
        EXPECT_EQ(wizard::lastPathComponent(path), last) << path.toStdString();
}

TEST(PresetChoiceStep, ListsEveryPresetAndTheNewCardAndMarksOnlyTheChoice)
{
    WizardWorld world;
    // Two presets whose names differ only in case each get their own card, in the order they were
    // added, followed by the new-preset card.
    world.addPreset(QStringLiteral("Wedding"), QStringLiteral("/media/RAID/Weddings"));
    world.addPreset(QStringLiteral("wedding"));
    auto view = world.open();
    ASSERT_EQ(view->wizardState().step, Step::presetChoice);

    QStringList titles;
    for (ChoiceCard *card : cards(*view))
        titles << card->title();
    EXPECT_EQ(titles, (QStringList{"Edit “Wedding”", "Edit “wedding”", "Create a new preset"}));
    // The expected count is read from the live setting, so this depends on the preset carrying the
    // same extensions as the settings did when it was added.
    EXPECT_EQ(cardTitled(*view, "Edit “Wedding”")->subtitle(),
              QStringLiteral("→ Weddings · %1 file types")
                  .arg(world.settings.get(sk::allowedExtensions).size()));
    EXPECT_EQ(cardTitled(*view, "Create a new preset")->subtitle(),
              QStringLiteral("Walk through every choice from scratch"));
    // At first no card is selected, so Next stays disabled until a choice is made.
    EXPECT_TRUE(selectedTitles(*view).isEmpty());
    EXPECT_FALSE(view->nextButton()->isEnabled());

    // Kept to show that clicking an Edit card changes no live setting.
    const QString destination = world.settings.get(sk::destinationPath);
    struct Click {
        QString card;
        PresetChoice choice;
    };
    // The two cases of "wedding" are clicked one after the other, so the choice must follow the
    // exact name, and each click must clear the selection left by the one before.
    const std::vector<Click> clicks = {
        {"Edit “wedding”", PresetChoice::edit("wedding")},
        {"Edit “Wedding”", PresetChoice::edit("Wedding")},
        {"Create a new preset", PresetChoice::newPreset()},
    };
    for (const Click &click : clicks) {
        cardTitled(*view, click.card)->click();
        QApplication::processEvents();
        EXPECT_EQ(view->wizardState().presetChoiceSelection, click.choice) << click.card.toStdString();
        // Exactly one card is selected after each click.
        EXPECT_EQ(selectedTitles(*view), QStringList{click.card});
        // A card only chooses: no step change, nothing applied.
        EXPECT_EQ(view->wizardState().step, Step::presetChoice);
        EXPECT_EQ(world.settings.get(sk::destinationPath), destination);
        EXPECT_TRUE(view->nextButton()->isEnabled());
    }
}

TEST(PresetChoiceStep, BackShowsTheEarlierChoiceAndAnAppliedPresetStays)
{
    WizardWorld world;
    world.addPreset(QStringLiteral("Portrait"), QStringLiteral("/media/Portraits"));
    auto view = world.open();
    cardTitled(*view, "Edit “Portrait”")->click();
    WizardWorld::pressNext(*view);
    EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/media/Portraits"));
    EXPECT_EQ(view->wizardState().presetName, QStringLiteral("Portrait"));

    // Back returns to the choice step with the earlier card still selected, but it does not undo
    // the preset that was already applied.
    view->backButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(view->wizardState().step, Step::presetChoice);
    EXPECT_EQ(selectedTitles(*view), QStringList{"Edit “Portrait”"});

    // Choosing a new preset now starts from the settings the edit left.
    cardTitled(*view, "Create a new preset")->click();
    // The destination stays at the value the edited preset set; choosing a new preset does not
    // restore the settings from before the edit.
    WizardWorld::pressNext(*view);
    EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/media/Portraits"));
}

TEST(PresetChoiceStep, CardsFollowPresetsDeletedWhileOnScreen)
{
    WizardWorld world;
    const SettingsPreset portrait = world.addPreset(QStringLiteral("Portrait"));
    world.addPreset(QStringLiteral("Wedding"));
    auto view = world.open();
    cardTitled(*view, "Edit “Portrait”")->click();
    QApplication::processEvents();
    // Pending events are run once after the click so the selection settles, and again after the
    // deletion so the cards can be rebuilt from the changed list.
    world.settings.deletePreset(portrait);
    QApplication::processEvents();
    EXPECT_FALSE(cardTitled(*view, "Edit “Portrait”"));
    ASSERT_TRUE(cardTitled(*view, "Edit “Wedding”"));
    // The card of the deleted preset is gone and no card is shown selected, although the state
    // still names the deleted preset.
    EXPECT_TRUE(selectedTitles(*view).isEmpty());
    // The choice names a preset that is gone: Next treats it as a new preset.
    WizardWorld::pressNext(*view);
    EXPECT_EQ(view->wizardState().step, Step::calendarSource);
    // The name falls back to "Everyday", which is also the default in the save step's name field.
    EXPECT_EQ(view->wizardState().presetName, QStringLiteral("Everyday"));
}

TEST(PresetChoiceStep, WelcomeGreetsAndMovesOnToTheCalendar)
{
    WizardWorld world;
    auto view = world.open();
    // With no presets the wizard opens on the welcome step; the tests above that add presets open
    // on the preset choice.
    ASSERT_EQ(view->wizardState().step, Step::welcome);
    auto *lead = view->page()->findChild<QLabel *>(QStringLiteral("welcomeLead"));
    auto *title = view->page()->findChild<QLabel *>(QStringLiteral("welcomeTitle"));
    auto *text = view->page()->findChild<QLabel *>(QStringLiteral("welcomeText"));
    ASSERT_TRUE(lead && title && text);
    EXPECT_EQ(lead->text(), QStringLiteral("Let's set up"));
    // The title and the body are compared by accessible name, the lead by its text.
    EXPECT_EQ(title->accessibleName(), QStringLiteral("your first preset."));
    EXPECT_EQ(text->accessibleName(),
              QStringLiteral("A preset remembers everything about how you like a card copied. "
                             "Answer a few questions once — every future card is one click."));
    // The welcome page has no buttons of its own; Next in the view's bar is the only way forward.
    EXPECT_TRUE(view->page()->findChildren<QAbstractButton *>().isEmpty());
    WizardWorld::pressNext(*view);
    EXPECT_EQ(view->wizardState().step, Step::calendarSource);
}

TEST(PresetChoiceScreens, EveryState)
{
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "screenshots not wanted";
    {
        WizardWorld world;
        auto view = world.open();
        shoot(*view, QStringLiteral("welcome"));
    }
    WizardWorld world;
    // A destination with a trailing slash and very long names show how the summary and titles are
    // shortened on the cards.
    world.addPreset(QStringLiteral("Everyday"), QStringLiteral("/media/RAID/Shoots/"));
    world.addPreset(QStringLiteral("Weddings and very long celebrations of two families in June"),
                    QStringLiteral("/media/A very long folder name for the weddings of summer"));
    auto view = world.open();
    shoot(*view, QStringLiteral("presets-none-chosen"));
    cardTitled(*view, "Edit “Everyday”")->click();
    shoot(*view, QStringLiteral("presets-edit-chosen"));
    cardTitled(*view, "Create a new preset")->click();
    shoot(*view, QStringLiteral("presets-new-chosen"));
    // Presets are added while the view is open, so the screenshot also shows the cards following
    // the settings.
    for (int i = 0; i < 5; ++i)
        world.addPreset(QStringLiteral("Preset %1").arg(i + 1));
    shoot(*view, QStringLiteral("presets-many"));
}
