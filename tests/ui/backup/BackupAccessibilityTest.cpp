// The backup job editor from the keyboard and a screen reader: every control named and in a control
// role, its single choices radio buttons of which one is on (a screen reader's press moves the
// choice, never adds a second), and its fields following text set through their interface.
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/AccessibilityWalk.h"
#include "ui/backup/BackupJobEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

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

    const QStringList found = uitest::problems(uitest::focusableControls(editor));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();

    struct Pair {
        QString first;
        QString second;
    };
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
    uitest::setTextAccessibly(name, QStringLiteral("Working drive → NAS"));
    EXPECT_EQ(editor.form().name, QStringLiteral("Working drive → NAS"));
}

} // namespace
