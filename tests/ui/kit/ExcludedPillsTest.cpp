/*
 * Tests the editors for excluded name characters and excluded name words. Each editor shows the
 * stored setting as RemovablePill children found by object name. It writes through AppSettings to
 * an in-memory store as soon as input is committed, and it rewrites the setting when a pill's
 * remove button is clicked. Characters are user-perceived characters, each added once, and a
 * commit clears the field. Words are split on whitespace, committed on space or Return, and
 * refused when they match a stored word ignoring case. The editors also follow changes made to the
 * settings elsewhere.
 */
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/Screenshot.h"
#include "ui/kit/ExcludedCharacterPills.h"
#include "ui/kit/ExcludedWordPills.h"
#include "ui/kit/RemovablePill.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PillsTest : public ::testing::Test {
protected:
    QStringList shownPills(QWidget &editor, const char *name)
    {
        // Pills scheduled with deleteLater stay children until DeferredDelete events run, so
        // flushing them first leaves only the pills shown now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (auto *pill : editor.findChildren<RemovablePill *>(QString::fromLatin1(name)))
            texts.append(pill->text());
        return texts;
    }
    // Clicks the remove button of the first pill with a matching text; finding none records a
    // non-fatal failure and lets the test go on.
    void removePill(QWidget &editor, const char *name, const QString &shown)
    {
        for (auto *pill : editor.findChildren<RemovablePill *>(QString::fromLatin1(name)))
            if (pill->text() == shown) {
                QTest::mouseClick(pill->removeButton(), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no pill " << shown.toStdString();
    }

    MemoryDefaultsStore store;
    // The store is declared before the settings so that it is constructed first, because the
    // settings are built on it.
    AppSettings settings{store};
};

} // namespace

TEST_F(PillsTest, CharactersAddOnceEachAndEmptyTheField)
{
    ExcludedCharacterPills editor(settings);
    // A fresh store reads back the default characters, one pill each.
    EXPECT_EQ(shownPills(editor, "characterPill"), (QStringList{"'", "&", "-"}));

    QTest::keyClicks(editor.field(), QStringLiteral("a"));
    EXPECT_EQ(settings.get(settingkeys::excludedNameCharacters), QStringLiteral("'&-a"));
    // Each typed character commits at once and empties the field.
    EXPECT_EQ(editor.newCharacter(), QString());
    QTest::keyClicks(editor.field(), QStringLiteral("a"));
    QTest::keyClicks(editor.field(), QStringLiteral("A"));
    // A second "a" adds nothing, while "A" differs in case and is kept; the raw store key holds
    // the same string.
    EXPECT_EQ(store.stringValue(QStringLiteral("excludedNameCharacters")), QStringLiteral("'&-aA"));

    // A paste: each new character once, in order; the field empties.
    editor.setNewCharacter(QStringLiteral("x-yx"));
    // From "x-yx", "-" is already stored and the second "x" repeats, so only "x" and "y" are
    // appended.
    EXPECT_EQ(settings.get(settingkeys::excludedNameCharacters), QStringLiteral("'&-aAxy"));
    EXPECT_TRUE(editor.field()->text().isEmpty());

    QTest::keyClicks(editor.field(), QStringLiteral(" "));
    // A space is shown as the visible ␣, yet removing that pill deletes the space itself from the
    // setting.
    EXPECT_EQ(shownPills(editor, "characterPill").last(), QStringLiteral("␣"));
    removePill(editor, "characterPill", QStringLiteral("␣"));
    EXPECT_EQ(settings.get(settingkeys::excludedNameCharacters), QStringLiteral("'&-aAxy"));
    uitest::saveScreenshot(editor, QStringLiteral("kit-excluded-characters"));
}

TEST_F(PillsTest, CharactersAreUserPerceivedAndRemovalTakesEveryOccurrence)
{
    settings.set(settingkeys::excludedNameCharacters, QStringLiteral("a-e\u0301a👍🏽"));
    ExcludedCharacterPills editor(settings);
    // The combining accent stays with its "e" and the skin-tone modifier with its emoji, giving
    // five pills; both stored "a"s are shown.
    EXPECT_EQ(shownPills(editor, "characterPill"),
              (QStringList{"a", "-", "e\u0301", "a", "👍🏽"}));
    // Removing one "a" pill takes every "a" out of the setting.
    removePill(editor, "characterPill", QStringLiteral("a"));
    EXPECT_EQ(settings.get(settingkeys::excludedNameCharacters), QStringLiteral("-e\u0301👍🏽"));
    EXPECT_EQ(shownPills(editor, "characterPill"), (QStringList{"-", "e\u0301", "👍🏽"}));
    // The accented letter is one character: typing the bare "e" is new.
    EXPECT_EQ(ExcludedCharacterPills::adding(QStringLiteral("e\u0301"), QStringLiteral("e")),
              QStringLiteral("e\u0301e"));
}

TEST_F(PillsTest, EditorsFollowChangesMadeElsewhere)
{
    ExcludedCharacterPills characters(settings);
    ExcludedWordPills words(settings);
    SettingsPreset preset = settings.makePreset(QStringLiteral("Weddings"));
    preset.excludedNameCharacters = QStringLiteral("#");
    preset.excludedNameWords = QStringLiteral("JD,DL");
    // Applying a preset changes the settings without touching either editor, and both editors
    // redraw.
    settings.apply(preset);
    EXPECT_EQ(shownPills(characters, "characterPill"), QStringList{"#"});
    // Commas belong to a word.
    EXPECT_EQ(shownPills(words, "wordPill"), QStringList{"JD,DL"});
}

TEST_F(PillsTest, WordsCommitWithSpaceOrReturnOnceIgnoringCase)
{
    ExcludedWordPills editor(settings);
    EXPECT_TRUE(shownPills(editor, "wordPill").isEmpty());

    // The trailing space commits "JD", and the space itself is not stored.
    QTest::keyClicks(editor.field(), QStringLiteral("JD "));
    EXPECT_EQ(settings.get(settingkeys::excludedNameWords), QStringLiteral("JD"));
    EXPECT_TRUE(editor.newWord().isEmpty());

    QTest::keyClicks(editor.field(), QStringLiteral("jd"));
    QTest::keyClick(editor.field(), Qt::Key_Return);
    // "jd" matches "JD" ignoring case, so nothing is added, yet the field is still cleared.
    EXPECT_EQ(settings.get(settingkeys::excludedNameWords), QStringLiteral("JD"));
    EXPECT_TRUE(editor.newWord().isEmpty());

    // Only spaces: cleared, nothing added.
    editor.setNewWord(QStringLiteral("   "));
    EXPECT_TRUE(editor.newWord().isEmpty());
    EXPECT_EQ(settings.get(settingkeys::excludedNameWords), QStringLiteral("JD"));

    // An inner space is stored as typed and reads back as two words.
    QTest::keyClicks(editor.field(), QStringLiteral("A B"));
    QTest::keyClick(editor.field(), Qt::Key_Return);
    EXPECT_EQ(settings.get(settingkeys::excludedNameWords), QStringLiteral("JD A B"));
    EXPECT_EQ(shownPills(editor, "wordPill"), (QStringList{"JD", "A", "B"}));
    uitest::saveScreenshot(editor, QStringLiteral("kit-excluded-words"));
}

TEST_F(PillsTest, WordRemovalIsExactAndRewritesSingleSpaces)
{
    // Runs of spaces around and between the words split them into three, with case kept.
    settings.set(settingkeys::excludedNameWords, QStringLiteral("  JD   jd  DL "));
    ExcludedWordPills editor(settings);
    EXPECT_EQ(shownPills(editor, "wordPill"), (QStringList{"JD", "jd", "DL"}));
    removePill(editor, "wordPill", QStringLiteral("JD"));
    // Only the exact "JD" goes and "jd" stays; the rest is rejoined with single spaces, trimmed at
    // both ends.
    EXPECT_EQ(settings.get(settingkeys::excludedNameWords), QStringLiteral("jd DL"));
}

TEST(ExcludedWords, CommittingTable)
{
    const struct {
        const char *stored, *typed;
        std::optional<QString> result;
    } cases[] = {
        {"", "JD", QStringLiteral("JD")},
        {"JD", "jd", std::nullopt},
        {"JD", "  DL \n", QStringLiteral("JD DL")},
        {"JD", "\t ", std::nullopt},
        {"a,b", "c", QStringLiteral("a,b c")},
        {"  x  y ", "z", QStringLiteral("x y z")},
    };
    // committing returns the new stored string, or nullopt when nothing is added. Typed text is
    // trimmed of spaces, tabs and newlines, and the stored text is re-spaced, so "  x  y " plus
    // "z" gives "x y z".
    for (const auto &c : cases)
        EXPECT_EQ(ExcludedWordPills::committing(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed)),
                  c.result)
            << c.stored << " + " << c.typed;
}
