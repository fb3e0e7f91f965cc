// The setup wizard from the keyboard and a screen reader: every page's controls named and in a
// control role, Return pressing Continue from a field, Escape closing, the choice cards reporting
// the choice, and the feed fields filled through their accessible interface reaching the state and
// the settings, and Return in a field: it adds what was typed in a field that adds, and nothing
// else moves the wizard on but Continue itself (its buttons take no key from a field).
#include "BookingFixtures.h"
#include "WizardFixture.h"
#include "support/QtPrinters.h"
#include "ui/AccessibilityWalk.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardSteps.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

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
        WizardWorld::settle(*view);
        const QStringList found = uitest::problems(uitest::focusableControls(*view)) +
                                  uitest::problems(uitest::tabCycle(*view));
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

TEST(WizardAccessibility, ReturnInAFieldAddsWhatItAddsAndNeverMovesOn)
{
    struct Case {
        const char *what;
        Step step;
        const char *field;
        QString typed;
        // Whether the primary button could act once the text is in (Return must leave it alone
        // all the same); whether the step moved on or the sheet closed; and the check of the case.
        bool nextEnabled;
        bool movesOn;
        std::function<bool(WizardWorld &)> done;
    };
    const auto listed = [](const Setting<QStringList> &key, const QString &entry) {
        return [key, entry](WizardWorld &world) { return world.settings.get(key).contains(entry); };
    };
    const auto noPreset = [](WizardWorld &world) { return world.settings.get(sk::presets).isEmpty(); };
    const std::vector<Case> cases = {
        {"an extension is added", Step::fileTypes, "newExtension", QStringLiteral("heif"), true, false,
         listed(sk::allowedExtensions, QStringLiteral("heif"))},
        {"a word is added", Step::notAShoot, "newExcludeWord", QStringLiteral("rehearsal"), true, false,
         listed(sk::excludeKeywords, QStringLiteral("rehearsal"))},
        {"a shoot type is added", Step::naming, "newTypeField", QStringLiteral("Babyface"), true, false,
         listed(sk::shootTypes, QStringLiteral("Babyface"))},
        {"a plain field stays", Step::calendarSource, "icsURL",
         QStringLiteral("https://studio.example/feeds/calendar.ics"), true, false,
         [](WizardWorld &world) { return world.settings.get(sk::icsFeeds).isEmpty(); }},
        {"a blank name cannot save", Step::savePreset, "presetName", QStringLiteral("   "), false, false,
         noPreset},
        {"a name does not save", Step::savePreset, "presetName", QStringLiteral("Weddings"), true, false,
         noPreset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WizardWorld world;
        auto view = world.open();
        WizardWorld::onStep(*view, c.step);
        if (c.step == Step::calendarSource) {
            auto *link = view->page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarLinkCard"));
            ASSERT_NE(link, nullptr);
            link->click();
            QApplication::processEvents();
        }
        WizardWorld::settle(*view);
        QLineEdit *typedInto = field(*view, QString::fromLatin1(c.field));
        ASSERT_NE(typedInto, nullptr);
        // The keys go to the field, wherever the focus happens to be: what Return does is the
        // field's own business, not the focus's.
        typedInto->selectAll();
        QTest::keyClicks(typedInto, c.typed);
        EXPECT_EQ(view->nextButton()->isEnabled(), c.nextEnabled);
        QTest::keyClick(typedInto, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(c.done(world));
        const bool movedOn = !view->isVisible() || view->wizardState().step != c.step;
        EXPECT_EQ(movedOn, c.movesOn);
    }
}

TEST(WizardAccessibility, EachStepOpensOnItsFirstControlOrItsPrimaryButtonNeverOnClose)
{
    WizardWorld world;
    world.addPreset(QStringLiteral("Weddings"));
    auto view = world.open();
    // The first step, as the sheet opens.
    ASSERT_EQ(view->wizardState().step, Step::presetChoice);
    ASSERT_NE(view->focusWidget(), nullptr);
    EXPECT_EQ(view->focusWidget()->objectName(), QStringLiteral("presetCard"));
    EXPECT_EQ(uitest::accessibleName(view->focusWidget()),
              QStringLiteral("Edit \u201cWeddings\u201d"));

    // Where a step has controls the first takes the focus; where it has none, its primary button.
    const struct {
        Step step;
        const char *focused;
        QString nextTitle;
    } expected[] = {
        {Step::welcome, "nextButton", QStringLiteral("Continue")},
        {Step::calendarSource, "calendarAppCard", {}},
        {Step::calendarPreview, "nextButton", QStringLiteral("Yes, that's a booking")},
        {Step::destination, "chooseMainDestination", {}},
        {Step::fileTypes, "preset.rawAndJpg", {}},
        {Step::savePreset, "presetName", {}},
    };
    for (const auto &c : expected) {
        SCOPED_TRACE(wizard::stepTitle(c.step).toStdString());
        if (c.step == Step::calendarPreview)
            view->wizardState().candidates = {booking(QStringLiteral("Smith wedding"))};
        WizardWorld::onStep(*view, c.step);
        WizardWorld::settle(*view);
        QWidget *focused = view->focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(c.focused));
        if (!c.nextTitle.isEmpty()) {
            EXPECT_EQ(view->nextButton()->text(), c.nextTitle);
        }
    }
    // On every step the focus is on the page or on Next, never on the close button.
    for (const Step step : wizard::allSteps()) {
        SCOPED_TRACE(wizard::stepTitle(step).toStdString());
        WizardWorld::onStep(*view, step);
        WizardWorld::settle(*view);
        QWidget *focused = view->focusWidget();
        EXPECT_NE(focused, view->closeButton());
        if (focused) {
            EXPECT_TRUE(view->page()->isAncestorOf(focused) || focused == view->nextButton())
                << focused->objectName().toStdString();
        }
    }
}

TEST(WizardAccessibility, ReturnOnTheFirstPagesNeverClosesTheWizard)
{
    // Return on Welcome, then again and again; and Continue clicked, then Return twice.
    for (const bool clickFirst : {false, true}) {
        SCOPED_TRACE(clickFirst ? "Continue clicked first" : "Return from the start");
        WizardWorld world;
        auto view = world.open();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ASSERT_EQ(view->wizardState().step, Step::welcome);
        if (clickFirst)
            QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        for (int press = 0; press < 3; ++press) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_NE(focused, view->closeButton());
            QTest::keyClick(focused, Qt::Key_Return);
            QApplication::processEvents();
            ASSERT_TRUE(view->isVisible()) << "Return " << press + 1 << " closed the setup";
        }
        // Return moved the wizard on from Welcome and then chose a calendar on its first card.
        EXPECT_EQ(view->wizardState().step, Step::calendarSource);
        EXPECT_EQ(view->wizardState().calendarChoice, wizard::CalendarChoice::eventKit);
    }
}

TEST(WizardAccessibility, TabReadsEachPageBeforeBackAndNext)
{
    WizardWorld world;
    world.settings.set(sk::destinationPath, QStringLiteral("/srv/shoots"));
    auto view = world.open();
    WizardWorld::pressNext(*view);
    WizardWorld::onStep(*view, Step::destination);
    const QList<uitest::FocusStop> stops = uitest::tabCycle(*view);
    QStringList names;
    for (const uitest::FocusStop &stop : stops)
        names << stop.name;
    // From the first control round to it again: the page, the footer, then the header.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Add mirror destination"),
                           QStringLiteral("Add S3 / Backblaze bucket"), QStringLiteral("Back"),
                           QStringLiteral("Continue"), QStringLiteral("Close"),
                           QStringLiteral("Choose the main destination folder")}));
}

TEST(WizardAccessibility, EveryPageNamesItsButtonsApart)
{
    WizardWorld world;
    world.settings.set(sk::extraDestinations, {QStringLiteral("/media/backup/Shoots")});
    auto view = world.open();
    for (const Step step : wizard::allSteps()) {
        SCOPED_TRACE(wizard::stepTitle(step).toStdString());
        WizardWorld::onStep(*view, step);
        WizardWorld::settle(*view);
        const QStringList found = uitest::sameNames(uitest::focusableControls(*view));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    WizardWorld::onStep(*view, Step::destination);
    auto *choose =
        view->page()->findChild<QAbstractButton *>(QStringLiteral("chooseMainDestination"));
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QStringLiteral("Choose…"));
    EXPECT_EQ(uitest::accessibleName(choose), QStringLiteral("Choose the main destination folder"));
}
