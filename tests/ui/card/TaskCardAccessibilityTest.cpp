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
#include <functional>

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

TEST_F(TaskCardAccessibility, EveryStateStopsOnlyAtNamedControls)
{
    scan(makeSource(2));
    setTarget();
    CopyTaskControllerProbe probe{*task};
    struct State {
        const char *what;
        std::function<void()> enter;
    };
    const CopyTaskController::CollisionPrompt collision{QStringLiteral("2025-03-03 Smith"),
                                                        QStringLiteral("2025-03-03 Smith 2")};
    const State states[] = {
        {"ready", [&] { probe.setPhase(TaskPhase::ready()); }},
        {"scanning", [&] { probe.setPhase(TaskPhase::scanning()); }},
        {"copying", [&] {
             probe.setRunInFlight(true);
             probe.setBytes(1000, 4000);
             probe.setPhase(TaskPhase::copying());
         }},
        {"paused", [&] { probe.setPausedState(true); probe.setPhase(TaskPhase::copying()); }},
        {"reconnecting", [&] { probe.setPausedState(false); probe.setPhase(TaskPhase::reconnecting(2)); }},
        {"finishing", [&] { probe.setPhase(TaskPhase::finishing()); }},
        {"done", [&] { probe.setRunInFlight(false); probe.setPhase(TaskPhase::done()); }},
        {"cancelled", [&] { probe.setPhase(TaskPhase::cancelled()); }},
        {"failed", [&] {
             probe.setRunLeftovers();
             probe.setPhase(TaskPhase::failed(QStringLiteral("Some files failed")));
         }},
        {"collision", [&] {
             probe.setPhase(TaskPhase::ready());
             probe.setCollisionPrompt(collision, false);
         }},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.what);
        state.enter();
        settle();
        const QStringList found = uitest::problems(uitest::focusableControls(*card)) +
                                  uitest::problems(uitest::tabCycle(*card));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    probe.setCollisionPrompt(std::nullopt, false);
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
