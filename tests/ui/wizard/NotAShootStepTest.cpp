// The non-shoot words step: adding a typed word (trimmed, lower-cased, never twice in any case),
// the Add button's rule, removing a chip's word, and that the booking already confirmed stays.
#include "WizardFixture.h"

#include "ui/wizard/NotAShootStep.h"
#include "ui/wizard/WizardComponents.h"

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace wizardtest;

namespace {

// Seeds the non-shoot words in the settings, opens the wizard and moves it to this step; every
// widget getter looks its widget up by object name again on each call, so a page rebuilt after
// leaving and coming back is still found.
struct WordsPage {
    WizardWorld &world;
    std::unique_ptr<SetupWizardView> view;

    explicit WordsPage(WizardWorld &w, const QStringList &words) : world(w)
    {
        // The words go in before open(), so the step builds its first chips from them.
        world.settings.set(sk::excludeKeywords, words);
        view = world.open();
        WizardWorld::onStep(*view, Step::notAShoot);
    }

    // findChild gives null when the current page has no child of that name, so these getters only
    // work while the wizard is on this step.
    QLineEdit *field() const { return view->page()->findChild<QLineEdit *>("newExcludeWord"); }
    QAbstractButton *add() const
    {
        return view->page()->findChild<QAbstractButton *>("addExcludeWord");
    }
    wizard::ChipList *chips() const
    {
        return view->page()->findChild<wizard::ChipList *>("excludeWordChips");
    }
    QStringList chipWords() const
    {
        QStringList words;
        // Each chip's object name is its word, so walking the layout in order gives the words as
        // they are shown; this expects every layout item to be a widget.
        for (int i = 0; i < chips()->layout()->count(); ++i)
            words << chips()->layout()->itemAt(i)->widget()->objectName();
        return words;
    }
    void type(const QString &text) const
    {
        // Both the line edit and the wizard state it is bound to are emptied, so each typed text
        // starts from nothing whichever of the two is read.
        field()->clear();
        view->wizardState().newExcludeWord.clear();
        QTest::keyClicks(field(), text);
    }
    QStringList stored() const
    {
        // Reads the raw store under its literal key, so a word that reached only the AppSettings
        // layer and not the store would fail the checks.
        return world.store.value(QStringLiteral("excludeKeywords")).toStringList();
    }
};

} // namespace

TEST(NotAShootStep, AddsTypedWords)
{
    // byReturn chooses between pressing Return in the field and clicking Add. Example: "  Viewing
    // " over {"pick-up"} is trimmed to "Viewing", lower-cased and appended, giving {"pick-up",
    // "viewing"}; "viewing" over {"Viewing"} is a duplicate ignoring case, so the list keeps the
    // original spelling.
    struct Case {
        const char *what;
        QStringList before;
        QString typed;
        bool byReturn;
        QStringList after;
    };
    // The blank case presses Return because the Add button is disabled for blank text; the
    // no-break space case shows that trimming removes U+00A0 as well as ordinary spaces.
    const std::vector<Case> cases = {
        {"trimmed and lower-cased", {"pick-up"}, "  Viewing ", true, {"pick-up", "viewing"}},
        {"by the button", {}, "Consultation", false, {"consultation"}},
        {"a no-break space", {}, "meeting\u00a0", false, {"meeting"}},
        {"listed in another case", {"Viewing"}, "viewing", true, {"Viewing"}},
        {"listed as typed", {"viewing"}, "VIEWING", false, {"viewing"}},
        {"spaces only, by Return", {"viewing"}, "   ", true, {"viewing"}},
    };
    for (const Case &c : cases) {
        // A fresh world per case, so words stored by one case cannot reach the next.
        WizardWorld world;
        WordsPage page(world, c.before);
        page.type(c.typed);
        // The state holds the text exactly as typed, spaces and case included; trimming and
        // lower-casing happen only when the word is added.
        EXPECT_EQ(page.view->wizardState().newExcludeWord, c.typed) << c.what;
        if (c.byReturn)
            QTest::keyClick(page.field(), Qt::Key_Return);
        else
            page.add()->click();
        // Runs pending events so that any updates delivered through the event loop have landed
        // before the checks.
        QApplication::processEvents();
        // The settings value, the raw store and the chips must all show the same list, in the same
        // order.
        EXPECT_EQ(world.settings.get(sk::excludeKeywords), c.after) << c.what;
        EXPECT_EQ(page.stored(), c.after) << c.what;
        EXPECT_EQ(page.chipWords(), c.after) << c.what;
        // The field and its state are emptied after every attempt, including a blank one or a
        // duplicate that adds nothing.
        EXPECT_TRUE(page.field()->text().isEmpty()) << c.what;
        EXPECT_TRUE(page.view->wizardState().newExcludeWord.isEmpty()) << c.what;
        // Adding a word, even by Return, never moves the wizard to another step.
        EXPECT_EQ(page.view->wizardState().step, Step::notAShoot) << c.what;
    }
}

TEST(NotAShootStep, AddIsEnabledOnlyForAWord)
{
    WizardWorld world;
    WordsPage page(world, {});
    EXPECT_FALSE(page.add()->isEnabled());
    // A space and a tab count as blank; a single non-space character is enough to enable Add, even
    // after a leading space.
    page.type(QStringLiteral("  \t"));
    EXPECT_FALSE(page.add()->isEnabled());
    page.type(QStringLiteral(" x"));
    EXPECT_TRUE(page.add()->isEnabled());
    // A typed word that has not been added does not hold the wizard back: Next stays enabled and
    // reads "Continue".
    EXPECT_TRUE(page.view->nextButton()->isEnabled());
    EXPECT_EQ(page.view->nextButton()->text(), QStringLiteral("Continue"));

    // The typed text is wizard state: it is there again when the step comes back.
    WizardWorld::onStep(*page.view, Step::namingInfo);
    // Coming back rebuilds the page, yet the field shows " x" untrimmed because it is refilled
    // from the wizard state.
    WizardWorld::onStep(*page.view, Step::notAShoot);
    EXPECT_EQ(page.field()->text(), QStringLiteral(" x"));
    EXPECT_TRUE(page.add()->isEnabled());
}

TEST(NotAShootStep, RemovesExactlyTheChipsWord)
{
    struct Case {
        QStringList before;
        QString removed;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {{"viewing", "meeting", "viewing"}, "viewing", {"meeting"}},
        {{"Viewing", "viewing"}, "viewing", {"Viewing"}},
        {{"Viewing", "viewing"}, "Viewing", {"viewing"}},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        WordsPage page(world, c.before);
        // indexOf finds the first chip with exactly that spelling, and chips follow the list
        // order, so the list index is also the layout index; in the first case that is chip 0.
        const int index = int(c.before.indexOf(c.removed));
        QWidget *chip = page.chips()->layout()->itemAt(index)->widget();
        // Checks that the chosen chip really carries the word before its remove button is clicked.
        ASSERT_EQ(chip->objectName(), c.removed);
        // Removal matches the exact spelling and drops every copy: removing "viewing" from
        // {"viewing", "meeting", "viewing"} leaves {"meeting"}, while "Viewing" stays when only
        // "viewing" is removed.
        chip->findChild<QToolButton *>("removeWord")->click();
        QApplication::processEvents();
        EXPECT_EQ(world.settings.get(sk::excludeKeywords), c.after);
        EXPECT_EQ(page.stored(), c.after);
        EXPECT_EQ(page.chipWords(), c.after);
    }
    // No words: no chips and nothing in their place.
    WizardWorld world;
    WordsPage page(world, {});
    // An empty list gives a chip list with no chips and no placeholder entry.
    EXPECT_EQ(page.chips()->chipCount(), 0);
}

// Adding a word that matches the title of the booking already being confirmed does not drop that
// booking, and a word once added is kept even when the wizard is closed without saving.
TEST(NotAShootStep, TheConfirmedBookingStaysAndAddedWordsOutliveTheWizard)
{
    WizardWorld world;
    WordsPage page(world, {});
    ShootEvent booking;
    booking.title = QStringLiteral("Lunch shoot with the Smiths");
    // The candidate is placed in the wizard state directly, so no calendar is needed to have a
    // booking under confirmation.
    page.view->wizardState().candidates = {booking};
    page.type(QStringLiteral("lunch"));
    QTest::keyClick(page.field(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(page.view->wizardState().currentCandidate());
    EXPECT_EQ(page.view->wizardState().currentCandidate()->title, booking.title);

    // The close button is used, not Save & Finish; the word stays in the store because it was
    // written when it was added.
    page.view->closeButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(page.stored(), QStringList{"lunch"});
}

TEST(NotAShootScreens, EveryState)
{
    // Screenshots are only taken when asked for; each block scopes its own world, so each view is
    // destroyed before the next one opens.
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "screenshots not wanted";
    {
        WizardWorld world;
        WordsPage page(world, {"pick-up", "pickup", "viewing"});
        shoot(*page.view, QStringLiteral("words-default"));
        page.type(QStringLiteral("consultation"));
        shoot(*page.view, QStringLiteral("words-typing"));
    }
    {
        WizardWorld world;
        WordsPage page(world, {});
        shoot(*page.view, QStringLiteral("words-none"));
    }
    {
        WizardWorld world;
        // A long word and a case variant of "viewing" show how the chips wrap and that both
        // spellings keep their own chips.
        WordsPage page(world, {"pick-up", "pickup", "viewing", "meeting", "Viewing", "call",
                               "consultation", "dentist", "a-very-long-word-for-a-studio-rota",
                               "lunch", "tax", "invoice"});
        shoot(*page.view, QStringLiteral("words-many"));
    }
}
