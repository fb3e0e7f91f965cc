// The New Copy Task sheet from the keyboard and a screen reader: a dialog with a title, only named
// controls in control roles on the chooser and the form, the folder name following text set through
// its interface, every button named apart, and Escape closing it.
#include "NewTaskFixture.h"
#include "ui/AccessibilityWalk.h"
#include "ui/newtask/NewTaskParts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace newtasktest {
namespace {

using NewTaskAccessibility = NewTaskFixture;

TEST_F(NewTaskAccessibility, EveryControlIsNamedOnTheChooserAndTheForm)
{
    addPresets({preset(QStringLiteral("Wedding"), folder.filePath(QStringLiteral("dest")))});
    mountCard(QStringLiteral("EOS_DIGITAL"));
    auto sheet = openSheet();
    EXPECT_EQ(uitest::accessibleRole(sheet.get()), QAccessible::Dialog);
    EXPECT_FALSE(uitest::accessibleName(sheet.get()).isEmpty());
    QStringList found = uitest::problems(uitest::focusableControls(*sheet)) +
                        uitest::sameNames(uitest::focusableControls(*sheet));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    const QList<uitest::FocusStop> chooser = uitest::tabCycle(*sheet);
    EXPECT_GE(chooser.size(), 2);
    EXPECT_TRUE(uitest::problems(chooser).isEmpty()) << uitest::problems(chooser).join('\n').toStdString();

    // The form, with the card chosen, so every step shows.
    auto *manual = sheet->findChild<NewTaskManualCard *>();
    ASSERT_NE(manual, nullptr);
    manual->click();
    settle();
    for (NewTaskSourceRow *row : sheet->findChildren<NewTaskSourceRow *>())
        if (row->isVisibleTo(sheet.get()) && row->objectName() != QStringLiteral("folderSourceRow")) {
            row->click();
            break;
        }
    settle();
    found = uitest::problems(uitest::focusableControls(*sheet)) +
            uitest::sameNames(uitest::focusableControls(*sheet));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    // The destination's button shows "Choose…" or "Change…" and says what it picks.
    auto *change = sheet->findChild<QAbstractButton *>(QStringLiteral("chooseDestination"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(uitest::accessibleName(change),
              change->text().chopped(1) + QStringLiteral(" the destination folder"));
    const QList<uitest::FocusStop> form = uitest::tabCycle(*sheet);
    EXPECT_GE(form.size(), 3);
    EXPECT_TRUE(uitest::problems(form).isEmpty()) << uitest::problems(form).join('\n').toStdString();

    auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("folderNameField"));
    ASSERT_NE(name, nullptr);
    uitest::setTextAccessibly(name, QStringLiteral("Smith & Jones wedding"));
    EXPECT_EQ(sheet->model().folderName(), QStringLiteral("Smith & Jones wedding"));

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(),
                    Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(NewTaskAccessibility, EachPageOpensOnItsFirstChoiceAndReturnNeverDismissesIt)
{
    addPresets({preset(QStringLiteral("Wedding"), folder.filePath(QStringLiteral("dest")))});
    mountCard(QStringLiteral("EOS_DIGITAL"));
    auto sheet = openSheet();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // The chooser opens on its first preset, not on the close button in the corner.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("presetRow"));
    // Return takes the preset; the form opens on its first choice, past its close button.
    QTest::keyClick(focused, Qt::Key_Return);
    settle();
    ASSERT_TRUE(sheet->isVisible());
    focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused->objectName(), QStringLiteral("formClose"));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("formPage"))->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Return);
    settle();
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(NewTaskAccessibility, WithoutPresetsTheFormOpensOnASourceNotOnItsCloseButton)
{
    auto sheet = openSheet();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // The form is the first page: it opens on its first source, past the close button and
    // before the footer's Cancel.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(qobject_cast<NewTaskSourceRow *>(focused))
        << focused->objectName().toStdString() << " "
        << uitest::accessibleName(focused).toStdString();
}

} // namespace
} // namespace newtasktest
