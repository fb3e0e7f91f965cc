// The task card from the keyboard and a screen reader: every stop named, the folder name field
// following text set through its accessible interface, and the failed-files chip reachable and
// read.
#include "CardFixture.h"

#include "ui/AccessibilityWalk.h"
#include "ui/kit/DetailsChip.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>

using namespace cardtest;

namespace {

using TaskCardAccessibility = CardFixture;

TEST_F(TaskCardAccessibility, EveryStopIsANamedControl)
{
    scan(makeSource(2));
    setTarget();
    const QList<uitest::FocusStop> stops = uitest::tabCycle(*card);
    EXPECT_GE(stops.size(), 4);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
    EXPECT_TRUE(uitest::problems(uitest::focusableControls(*card)).isEmpty());
}

TEST_F(TaskCardAccessibility, TheFolderNameFollowsTextSetThroughItsInterface)
{
    scan(makeSource(2));
    setTarget(QStringLiteral("Shoot"));
    task->manualFolderName = false;
    // The card writing the task's own name into the field is no edit of the user's.
    task->setFolderName(QStringLiteral("2025-03-03 Smith"));
    settle();
    auto *field = find<QLineEdit>(QStringLiteral("folderName"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("2025-03-03 Smith"));
    EXPECT_FALSE(task->manualFolderName);

    uitest::setTextAccessibly(field, QStringLiteral("Jones wedding"));
    EXPECT_EQ(task->folderName(), QStringLiteral("Jones wedding"));
    EXPECT_TRUE(task->manualFolderName);
}

TEST_F(TaskCardAccessibility, TheFailedFilesChipTakesTheFocusAndOpensItsList)
{
    scan(makeSource(2));
    setTarget();
    CopyTaskControllerProbe probe{*task};
    probe.setRunLeftovers();
    probe.setPhase(TaskPhase::failed(QStringLiteral("Some files failed")));
    settle();
    DetailsChip *chip = nullptr;
    for (DetailsChip *found : card->findChildren<DetailsChip *>())
        if (found->isVisibleTo(card.get()))
            chip = found;
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(uitest::accessibleName(chip), QStringLiteral("1 failed"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Description),
              QStringLiteral("IMG_0001.CR3 — gone"));

    const QList<uitest::FocusStop> stops = uitest::tabCycle(*card);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                            [chip](const uitest::FocusStop &stop) { return stop.widget == chip; }));
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_NE(chip->list(), nullptr);
    ASSERT_EQ(chip->list()->count(), 1);
    EXPECT_EQ(chip->list()->item(0)->text(), QStringLiteral("IMG_0001.CR3 — gone"));
    screenshot("failed-files-chip");
    uitest::saveScreenshot(*chip->popover(), QStringLiteral("taskcard-failed-files-popover"),
                           chip->popover()->size());
    chip->popover()->close();
}

} // namespace
