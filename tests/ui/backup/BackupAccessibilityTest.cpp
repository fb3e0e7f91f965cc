// The backup job editor from the keyboard and a screen reader: every control named and in a control
// role, its single choices radio buttons of which one is on (a screen reader's press moves the
// choice, never adds a second), its fields following text set through their interface, and
// Return in a field: it saves the job when it can, and adds in the field that adds an extension.
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"
#include "ui/AccessibilityWalk.h"
#include "ui/backup/BackupJobEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Looked up by object name on every call; the test looks again after each press, so its checks
// read whichever button carries that name once events have been processed.
QAbstractButton *chip(QWidget &editor, const QString &name)
{
    return editor.findChild<QAbstractButton *>(name);
}

TEST(BackupAccessibility, TheEditorsSingleChoicesAreExclusiveRadioButtons)
{
    MemoryDefaultsStore store;
    AppSettings settings(store);
    BackupJobEditor editor(settings);
    editor.resize(680, 900);
    editor.startNewJob();
    editor.show();
    QApplication::processEvents();

    // Every Tab-reachable control of a new job's editor goes through the shared checks; the joined
    // findings become the failure message.
    const QStringList found = uitest::problems(uitest::focusableControls(editor));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();

    struct Pair {
        QString first;
        QString second;
    };
    // In each pair the first button starts checked; pressing it must leave it checked, and
    // pressing the second must move the check.
    for (const Pair &pair : {Pair{QStringLiteral("onSchedule"), QStringLiteral("manualOnly")},
                             Pair{QStringLiteral("mode-backup"), QStringLiteral("mode-twoway")},
                             Pair{QStringLiteral("types-all"), QStringLiteral("types-raw")}}) {
        SCOPED_TRACE(pair.second.toStdString());
        QAbstractButton *first = chip(editor, pair.first);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(uitest::accessibleRole(first), QAccessible::RadioButton);
        EXPECT_TRUE(uitest::accessibleState(first).checked);
        // Pressing the chosen one keeps it chosen.
        uitest::doAccessibleAction(first, QAccessibleActionInterface::pressAction());
        QApplication::processEvents();
        first = chip(editor, pair.first);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(uitest::accessibleState(first).checked);

        // Pressing the other moves the choice: one on, never two.
        QAbstractButton *second = chip(editor, pair.second);
        ASSERT_NE(second, nullptr);
        uitest::doAccessibleAction(second, QAccessibleActionInterface::pressAction());
        QApplication::processEvents();
        first = chip(editor, pair.first);
        second = chip(editor, pair.second);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(uitest::accessibleState(second).checked);
        EXPECT_FALSE(uitest::accessibleState(first).checked);
    }
    // The last press in the first pair chose manualOnly, and the form must follow that choice.
    EXPECT_TRUE(editor.form().manualOnly);
}

TEST(BackupAccessibility, TheNameSetThroughItsInterfaceReachesTheForm)
{
    MemoryDefaultsStore store;
    AppSettings settings(store);
    BackupJobEditor editor(settings);
    editor.startNewJob();
    auto *name = editor.findChild<QLineEdit *>(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    // The text reaches the field through its editable-text interface with no key event, and must
    // still arrive in the form.
    uitest::setTextAccessibly(name, QStringLiteral("Working drive → NAS"));
    EXPECT_EQ(editor.form().name, QStringLiteral("Working drive → NAS"));
}

// Three cases: Return in the name field of a job without folders saves nothing and the editor
// stays open; Return in the extension field of a ready job adds the extension and does not save;
// Return in the name field of a ready job saves one job and closes the editor.
TEST(BackupAccessibility, ReturnInAFieldSavesWhenItCanAndAddsInTheExtensionField)
{
    struct Case {
        const char *what;
        bool ready; // a source and a destination chosen
        const char *field;
        QString typed;
        bool saved;
    };
    const Case cases[] = {
        {"the name of a job without folders", false, "nameField", QStringLiteral("Cards"), false},
        {"an extension is added", true, "extensionField", QStringLiteral("xmp"), false},
        {"the name of a job ready to save", true, "nameField", QStringLiteral("Cards"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folders;
        // Fresh folders and a fresh memory store for each case, so the saved-job count starts at
        // zero.
        ASSERT_TRUE(QDir(folders.path()).mkpath(QStringLiteral("Photos")) &&
                    QDir(folders.path()).mkpath(QStringLiteral("Backups")));
        MemoryDefaultsStore store;
        AppSettings settings(store);
        BackupJobEditor editor(settings);
        editor.resize(680, 900);
        editor.startNewJob();
        // The preset and the advanced type section are set before redraw(), so the controls are
        // built to match them.
        editor.form().selectPreset(QStringLiteral("raw"));
        editor.form().showTypeAdvanced = true;
        if (c.ready) {
            editor.form().setSource(folders.filePath(QStringLiteral("Photos")));
            editor.form().addDestination(folders.filePath(QStringLiteral("Backups")));
        }
        editor.redraw();
        editor.show();
        QApplication::processEvents();
        auto *field = editor.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        // Selecting all first makes the typed text replace whatever the field holds.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        // The saved count is read back from the settings, and the editor must be open exactly when
        // nothing was saved.
        EXPECT_EQ(settings.get(settingkeys::backupJobs).size(), c.saved ? 1 : 0);
        EXPECT_EQ(editor.isOpen(), !c.saved);
        if (QString::fromLatin1(c.field) == QStringLiteral("extensionField")) {
            EXPECT_TRUE(editor.form().shownList().value_or(QStringList()).contains(QStringLiteral("xmp")));
        }
    }
}

} // namespace
