// The task card from the keyboard and a screen reader: every stop named, the folder name field
// following text set through its accessible interface, the failed-files chip reachable and read,
// and a run's end: the focus stays in the card and the outcome is told.
#include "CardFixture.h"
#include "ui/AccessibilityWalk.h"
#include "ui/AccessibleEvents.h"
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
    // Before any source is scanned the card carries only the generic name; the scan and target
    // below are what add the copied volume's label to it.
    EXPECT_EQ(uitest::accessibleName(card.get()), QStringLiteral("Copy task"));
    scan(makeSource(2));
    setTarget();
    // Cards stand side by side with the same buttons: each is named for what it copies.
    EXPECT_EQ(uitest::accessibleName(card.get()), QStringLiteral("Copy task: EOS_DIGITAL"));
    // The focus chain is walked once round the card; four stops is the floor, and problems()
    // yields one text line per faulty stop, so an empty list means every stop passed.
    const QList<uitest::FocusStop> stops = uitest::tabCycle(*card);
    EXPECT_GE(stops.size(), 4);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
    // The check runs over the focusable controls as well as the tab cycle, and both listings must
    // come back without problems.
    EXPECT_TRUE(uitest::problems(uitest::focusableControls(*card)).isEmpty());
}

TEST_F(TaskCardAccessibility, EveryStateStopsOnlyAtNamedControls)
{
    scan(makeSource(2));
    setTarget();
    // The probe sets the task's state directly, so each state is reached without running a real
    // copy.
    CopyTaskControllerProbe probe{*task};
    struct State {
        const char *what;
        std::function<void()> enter;
    };
    const CopyTaskController::CollisionPrompt collision{QStringLiteral("2025-03-03 Smith"),
                                                        QStringLiteral("2025-03-03 Smith 2")};
    // The states are entered in array order and each builds on the last: "paused" keeps the
    // in-flight run and the 1000 of 4000 bytes set by "copying", and the run stays in flight until
    // "done" clears it.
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
             // Leftovers are set before the failed phase, so the failed state has failed files to
             // show, as in the chip test below.
             probe.setRunLeftovers();
             probe.setPhase(TaskPhase::failed(QStringLiteral("Some files failed")));
         }},
        {"collision", [&] {
             // The collision prompt is shown over a ready phase, the same state the content rules
             // pick the collision prompt for.
             probe.setPhase(TaskPhase::ready());
             probe.setCollisionPrompt(collision, false);
         }},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.what);
        state.enter();
        // The card rebuilds its content for the new state before the controls are listed.
        settle();
        // Both listings are joined so that a single failure message reports every problem found in
        // this state.
        const QStringList found = uitest::problems(uitest::focusableControls(*card)) +
                                  uitest::problems(uitest::tabCycle(*card));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    // The last state leaves a collision prompt behind; it is cleared here once the loop has
    // finished.
    probe.setCollisionPrompt(std::nullopt, false);
}

TEST_F(TaskCardAccessibility, TheFolderNameFollowsTextSetThroughItsInterface)
{
    scan(makeSource(2));
    setTarget(QStringLiteral("Shoot"));
    // The flag is set to false first, so the check after the programmatic set shows that this set
    // did not turn it on.
    task->manualFolderName = false;
    // The card writing the task's own name into the field is no edit of the user's.
    task->setFolderName(QStringLiteral("2025-03-03 Smith"));
    settle();
    auto *field = find<QLineEdit>(QStringLiteral("folderName"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("2025-03-03 Smith"));
    EXPECT_FALSE(task->manualFolderName);

    // Text set through the accessible interface must reach the task's folder name and count as the
    // user's own edit.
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
    // Only a chip visible in the card counts; if more than one is visible, the last one found is
    // kept.
    DetailsChip *chip = nullptr;
    for (DetailsChip *found : card->findChildren<DetailsChip *>())
        if (found->isVisibleTo(card.get()))
            chip = found;
    ASSERT_NE(chip, nullptr);
    // One leftover file gives the name "1 failed", and the description carries that file's line
    // for a screen reader.
    EXPECT_EQ(uitest::accessibleName(chip), QStringLiteral("1 failed"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Description),
              QStringLiteral("IMG_0001.CR3 — gone"));

    const QList<uitest::FocusStop> stops = uitest::tabCycle(*card);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
    // The chip must be one of the stops in the tab cycle, not merely a widget that can take focus.
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                            [chip](const uitest::FocusStop &stop) { return stop.widget == chip; }));
    chip->setFocus(Qt::TabFocusReason);
    // Return on the focused chip opens its list, which must hold exactly the one failed file.
    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_NE(chip->list(), nullptr);
    ASSERT_EQ(chip->list()->count(), 1);
    EXPECT_EQ(chip->list()->item(0)->text(), QStringLiteral("IMG_0001.CR3 — gone"));
    screenshot("failed-files-chip");
    uitest::saveScreenshot(*chip->popover(), QStringLiteral("taskcard-failed-files-popover"),
                           chip->popover()->size());
    // The popover opened by Return is closed before the test ends.
    chip->popover()->close();
}

TEST_F(TaskCardAccessibility, AtTheEndOfACopyTheFocusStaysInTheCardAndTheOutcomeIsTold)
{
    scan(makeSource(3));
    setTarget();
    uitest::AccessibleEvents events;
    // An active window is needed for QApplication::focusWidget to report the card's focus.
    QApplication::setActiveWindow(card.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    // With the gate closed, the copy started below stops at it, and the run stays in its progress
    // view until the gate opens.
    gate->close();
    click(QStringLiteral("Copy"));
    ASSERT_TRUE(waitFor([&] { return gate->waiting() > 0; }));
    settle();
    // The keyboard user sits on the progress view's first button.
    QAbstractButton *pause = button(QStringLiteral("Pause"));
    ASSERT_NE(pause, nullptr);
    pause->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(card->focusWidget(), pause);
    // Announcements made while the copy was starting are dropped, so only the ones made at the
    // run's end are counted.
    events.clear();

    // Opening the gate lets the held copy run on to done.
    gate->open();
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
    settle();
    // Pause went with the progress view: the summary's first button has the focus, not a control
    // elsewhere in the window.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(card->isAncestorOf(focused));
    EXPECT_EQ(focused->objectName(), QStringLiteral("reveal"));
    const QStringList told = events.announcements();
    // The end of the run is announced exactly once.
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(
        told[0].startsWith(QStringLiteral("Copy complete. Every file verified by xxHash64 in ")))
        << told[0].toStdString();
    screenshot("done-focus");

    // Redraws of the summary tell nothing more.
    task->changed();
    settle();
    EXPECT_EQ(events.announcements().size(), 1);
}

TEST_F(TaskCardAccessibility, AStoppedRunIsToldAsTheCardShowsIt)
{
    scan(makeSource(2));
    setTarget();
    CopyTaskControllerProbe probe{*task};
    // The failure message carries the full path under the home folder, while the expected
    // announcement writes it with "~" in place of the home path.
    const QString folder = QDir::homePath() + QStringLiteral("/Pictures/Shoots/Shoot");
    const struct {
        const char *what;
        TaskPhase end;
        QString told;
    } cases[] = {
        {"cancelled", TaskPhase::cancelled(), QStringLiteral("Cancelled")},
        {"failed",
         TaskPhase::failed(QStringLiteral("Couldn't create destination folder ") + folder +
                           QStringLiteral(": Permission denied")),
         QStringLiteral("Failed \u2014 Couldn't create destination folder ~/Pictures/Shoots/Shoot: "
                        "Permission denied")},
    };
    // Each case starts again from a running copy with focus on Pause, then ends the run, so the
    // focus has to move off a control that the end removes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so only that case's announcements are compared.
        uitest::AccessibleEvents events;
        probe.setRunInFlight(true);
        probe.setBytes(1000, 4000);
        probe.setPhase(TaskPhase::copying());
        settle();
        QAbstractButton *first = button(QStringLiteral("Pause"));
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        probe.setRunInFlight(false);
        probe.setPhase(c.end);
        settle();
        EXPECT_TRUE(card->isAncestorOf(card->focusWidget()));
        // Exactly one announcement, worded as the card's phase chip words it.
        EXPECT_EQ(events.announcements(), QStringList{c.told});
        // The card's chip shows the folder as the rest of the window writes it.
        if (c.end.kind() == TaskPhase::Kind::failed) {
            EXPECT_TRUE(shows(QStringLiteral("Failed \u2014 Couldn't create destination folder "
                                             "~/Pictures/Shoots/Shoot: Permission denied")));
        }
    }
}

} // namespace
