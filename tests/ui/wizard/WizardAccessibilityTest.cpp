// The setup wizard from the keyboard and a screen reader: every page's controls named and in a
// control role, Return pressing Continue from a field, Escape closing, the choice cards reporting
// the choice, and the feed fields filled through their accessible interface reaching the state and
// the settings.
#include "WizardFixture.h"

#include "ui/AccessibilityWalk.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardSteps.h"

#include <QLineEdit>
#include <QTest>

using namespace wizardtest;

namespace {

std::unique_ptr<SetupWizardView> openOnCalendarLink(WizardWorld &world)
{
    auto view = world.open();
    WizardWorld::pressNext(*view);
    EXPECT_EQ(view->wizardState().step, Step::calendarSource);
    auto *link = view->page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarLinkCard"));
    EXPECT_NE(link, nullptr);
    if (link)
        uitest::doAccessibleAction(link, QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    return view;
}

QLineEdit *field(SetupWizardView &view, const QString &name)
{
    return view.page()->findChild<QLineEdit *>(name);
}

} // namespace

TEST(WizardAccessibility, EveryPageHasOnlyNamedControlsInControlRoles)
{
    WizardWorld world;
    auto view = world.open();
    EXPECT_EQ(uitest::accessibleRole(view.get()), QAccessible::Dialog);
    EXPECT_FALSE(uitest::accessibleName(view.get()).isEmpty());
    for (const Step step : wizard::allSteps()) {
        SCOPED_TRACE(wizard::stepTitle(step).toStdString());
        WizardWorld::onStep(*view, step);
        const QStringList found = uitest::problems(uitest::focusableControls(*view));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    // Tab goes round the page and the footer stopping only at named controls.
    WizardWorld::onStep(*view, Step::welcome);
    const QList<uitest::FocusStop> stops = uitest::tabCycle(*view);
    EXPECT_GE(stops.size(), 2);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
}

TEST(WizardAccessibility, TheChoiceCardsReportTheChoice)
{
    WizardWorld world;
    auto view = openOnCalendarLink(world);
    auto *app = view->page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarAppCard"));
    auto *link = view->page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarLinkCard"));
    ASSERT_TRUE(app && link);
    EXPECT_EQ(uitest::accessibleRole(link), QAccessible::RadioButton);
    EXPECT_TRUE(uitest::accessibleState(link).checked);
    EXPECT_FALSE(uitest::accessibleState(app).checked);
    EXPECT_EQ(view->wizardState().calendarChoice, wizard::CalendarChoice::ics);
}

TEST(WizardAccessibility, FeedFieldsFilledThroughTheirInterfaceReachTheStateAndTheSettings)
{
    WizardWorld world;
    auto view = openOnCalendarLink(world);
    QLineEdit *name = field(*view, QStringLiteral("icsName"));
    QLineEdit *link = field(*view, QStringLiteral("icsURL"));
    ASSERT_TRUE(name && link);
    EXPECT_FALSE(view->nextButton()->isEnabled());

    uitest::setTextAccessibly(name, QStringLiteral("Studio bookings"));
    uitest::setTextAccessibly(link, QStringLiteral("https://studio.example/feeds/calendar.ics"));
    EXPECT_EQ(view->wizardState().icsName, QStringLiteral("Studio bookings"));
    EXPECT_EQ(view->wizardState().icsURL, QStringLiteral("https://studio.example/feeds/calendar.ics"));
    EXPECT_TRUE(view->nextButton()->isEnabled());

    WizardWorld::pressNext(*view);
    const QList<ICSFeed> feeds = world.settings.get(sk::icsFeeds);
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_EQ(feeds[0].name, QStringLiteral("Studio bookings"));
}

TEST(WizardAccessibility, ReturnPressesTheFocusedButtonAndEscapeCloses)
{
    WizardWorld world;
    auto view = world.open();
    const Step first = view->wizardState().step;
    EXPECT_TRUE(uitest::returnPresses(view->nextButton()));
    QApplication::processEvents();
    EXPECT_NE(view->wizardState().step, first);

    // The last page's button keeps its "&" for a screen reader.
    WizardWorld::onStep(*view, Step::savePreset);
    EXPECT_EQ(uitest::accessibleName(view->nextButton()), view->nextButton()->text());

    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(),
                    Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

TEST(WizardAccessibility, SavePresetNameSetThroughItsInterfaceIsKept)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::savePreset);
    QLineEdit *name = field(*view, QStringLiteral("presetName"));
    ASSERT_NE(name, nullptr);
    uitest::setTextAccessibly(name, QStringLiteral("Weddings & portraits"));
    EXPECT_EQ(view->wizardState().presetName, QStringLiteral("Weddings & portraits"));
}
