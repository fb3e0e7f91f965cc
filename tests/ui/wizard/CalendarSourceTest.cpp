// The calendar step: how it is preset from the settings, what Next and the skip write, and the
// page's cards, feed fields and access line.
#include "WizardFixture.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardSteps.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace wizardtest;
using wizard::CalendarChoice;
using wizard::PresetChoice;

namespace {

// The id is left to ICSFeed's default. The comparisons below need each feed made here to have its
// own non-null id.
ICSFeed feed(const QString &name, const QString &link)
{
    ICSFeed feed;
    feed.name = name;
    feed.urlString = link;
    return feed;
}

// Finds the calendar page's widgets by object name on the page the view shows at call time.
struct CalendarPage {
    SetupWizardView &view;

    QWidget *page() const { return view.page(); }
    wizard::ChoiceCard *appCard() const
    {
        return page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarAppCard"));
    }
    wizard::ChoiceCard *linkCard() const
    {
        return page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarLinkCard"));
    }
    QWidget *status() const { return page()->findChild<QWidget *>(QStringLiteral("calendarAccessStatus")); }
    QString statusText() const
    {
        return page()->findChild<QLabel *>(QStringLiteral("calendarAccessText"))->text();
    }
    QWidget *feedEntry() const { return page()->findChild<QWidget *>(QStringLiteral("feedEntry")); }
    QLineEdit *nameField() const { return page()->findChild<QLineEdit *>(QStringLiteral("icsName")); }
    QLineEdit *linkField() const { return page()->findChild<QLineEdit *>(QStringLiteral("icsURL")); }
    QPushButton *skip() const { return page()->findChild<QPushButton *>(QStringLiteral("skipCalendar")); }
};

// A wizard opened on the calendar step the way a user reaches it from the welcome page.
std::unique_ptr<SetupWizardView> openOnCalendar(WizardWorld &world)
{
    auto view = world.open();
    WizardWorld::pressNext(*view);
    EXPECT_EQ(view->wizardState().step, Step::calendarSource);
    return view;
}

// An existing calendars folder is what lets the access check answer yes.
void makeLocalStore(WizardWorld &world)
{
    ASSERT_TRUE(QDir().mkpath(world.folder.filePath(QStringLiteral("calendars"))));
}

} // namespace

TEST(CalendarSource, SeedsFromTheSettingsWhenLeavingThePresetChoice)
{
    struct Case {
        const char *what;
        bool useEventKit;
        QList<ICSFeed> feeds;
        std::optional<CalendarChoice> choice;
        QString name;
        QString link;
        bool seeded;
    };
    // With the app calendar on, only the choice is set. With feeds alone, the first feed fills the
    // fields and is remembered. With neither, no choice is made.
    const QList<ICSFeed> two = {feed("Studio", "https://cal.example/studio.ics"),
                                feed("Family", "https://cal.example/family.ics")};
    const std::vector<Case> cases = {
        {"calendar app and two feeds", true, two, CalendarChoice::eventKit, "", "", false},
        {"two feeds only", false, two, CalendarChoice::ics, "Studio",
         "https://cal.example/studio.ics", true},
        {"no calendar at all", false, {}, std::nullopt, "", "", false},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        makeLocalStore(world);
        // A stored preset makes the welcome step offer the preset choice. Choosing a new preset
        // there and pressing Next is what seeds the calendar step.
        world.addPreset(QStringLiteral("Wedding"));
        world.settings.set(sk::useEventKit, c.useEventKit);
        world.settings.set(sk::icsFeeds, c.feeds);
        auto view = world.open();
        auto &state = view->wizardState();
        state.presetChoiceSelection = PresetChoice::newPreset();
        // Stale results from an earlier run, which leaving the preset choice must clear.
        state.candidates = {ShootEvent{}};
        state.candidateIndex = 1;
        state.nameParts = {wizard::NamePart{}};
        state.bookingItems = {wizard::BookingItem{}};
        state.demoName = QStringLiteral("Smith");
        state.demoOrigin = QStringLiteral("Claude");
        // notify is needed because the state was written directly rather than through the page.
        state.notify();
        WizardWorld::pressNext(*view);
        ASSERT_EQ(state.step, Step::calendarSource) << c.what;

        EXPECT_EQ(state.calendarChoice, c.choice) << c.what;
        EXPECT_EQ(state.icsName, c.name) << c.what;
        EXPECT_EQ(state.icsURL, c.link) << c.what;
        // The seeded id lets a later Next update that feed in place instead of adding another.
        EXPECT_EQ(state.seededFeedID, c.seeded ? std::optional(two.first().id) : std::nullopt)
            << c.what;
        EXPECT_TRUE(state.candidates.isEmpty()) << c.what;
        EXPECT_EQ(state.candidateIndex, 0) << c.what;
        EXPECT_TRUE(state.nameParts.isEmpty()) << c.what;
        EXPECT_TRUE(state.bookingItems.isEmpty()) << c.what;
        EXPECT_FALSE(state.demoName || state.demoOrigin) << c.what;

        CalendarPage page{*view};
        EXPECT_EQ(page.appCard()->isSelected(), c.choice == CalendarChoice::eventKit) << c.what;
        EXPECT_EQ(page.linkCard()->isSelected(), c.choice == CalendarChoice::ics) << c.what;
        EXPECT_EQ(page.linkField()->text(), c.link) << c.what;
        if (c.choice == CalendarChoice::eventKit) {
            // The store exists, so seeding found access granted.
            EXPECT_TRUE(state.eventKitGranted);
            EXPECT_EQ(page.statusText(), QStringLiteral("Calendar access granted"));
        }
    }
}

TEST(CalendarSource, SeedingKeepsTypedFieldsWhenTheSettingsOfferNoFeed)
{
    WizardWorld world;
    wizard::WizardState state;
    wizard::SetupWizardServices services = world.services();
    // A bare context over the world's settings and a fresh state, with an empty callable, so
    // seeding can be called without a page.
    wizard::WizardContext context{world.state, world.settings, state, services, [] {}};
    world.settings.set(sk::useEventKit, true);
    state.icsName = QStringLiteral("Typed");
    state.icsURL = QStringLiteral("https://typed.example/cal.ics");
    wizard::seedCalendarState(context);
    EXPECT_EQ(state.calendarChoice, CalendarChoice::eventKit);
    EXPECT_FALSE(state.eventKitGranted); // no local store in this world
    EXPECT_EQ(state.icsName, QStringLiteral("Typed"));
    EXPECT_EQ(state.icsURL, QStringLiteral("https://typed.example/cal.ics"));
}

TEST(CalendarSource, NextWritesTheChoiceIntoTheSettings)
{
    const ICSFeed studio = feed("Studio", "https://cal.example/studio.ics");
    const ICSFeed family = feed("Family", "https://cal.example/family.ics");
    const ICSFeed other = feed("Other", "https://cal.example/other.ics");
    struct Case {
        const char *what;
        bool useEventKitBefore;
        QList<ICSFeed> feedsBefore;
        std::optional<CalendarChoice> choice;
        QString name;
        QString link;
        std::optional<QUuid> seeded;
        bool useEventKitAfter;
        // The feeds afterwards; an entry without an id (null) is the one that was added.
        QList<ICSFeed> feedsAfter;
    };
    // A null id marks the entry a case expects to be added.
    ICSFeed added;
    added.id = QUuid();
    const auto addedFeed = [&added](const QString &name, const QString &link) {
        ICSFeed f = added;
        f.name = name;
        f.urlString = link;
        return f;
    };
    ICSFeed studioMoved = studio;
    studioMoved.urlString = QStringLiteral("https://cal.example/new.ics");
    ICSFeed studioRenamed = studioMoved;
    studioRenamed.name = QStringLiteral("Bookings");
    ICSFeed studioTakesFamilyLink = studio;
    studioTakesFamilyLink.urlString = family.urlString;

    // The cases show these rules. A seeded id wins over link matching. A blank typed name keeps
    // the stored name. Names and links are trimmed. A link already stored is neither added nor
    // renamed. Links compare case-sensitively. A new feed without a name is called "Studio
    // calendar". A seeded id no longer present is appended afresh.
    const std::vector<Case> cases = {
        {"no choice writes nothing", false, {studio}, std::nullopt, "", "", std::nullopt, false,
         {studio}},
        {"calendar app keeps every feed", false, {studio, family, other}, CalendarChoice::eventKit,
         "", "", std::nullopt, true, {studio, family, other}},
        {"seeded feed takes the new link and keeps its name when the name is cleared", true,
         {studio, family}, CalendarChoice::ics, "  ", "https://cal.example/new.ics", studio.id,
         false, {studioMoved, family}},
        {"seeded feed takes a typed name", false, {studio, family}, CalendarChoice::ics,
         " Bookings\t", "https://cal.example/new.ics", studio.id, false, {studioRenamed, family}},
        {"seeded feed takes a link another feed has", false, {studio, family}, CalendarChoice::ics,
         "", family.urlString, studio.id, false, {studioTakesFamilyLink, family}},
        {"a link already stored is not added again", false, {studio, family}, CalendarChoice::ics,
         "Renamed", family.urlString, std::nullopt, false, {studio, family}},
        {"the same link in other letters is a new feed", false, {studio}, CalendarChoice::ics,
         "Loud", "HTTPS://CAL.EXAMPLE/studio.ics", std::nullopt, false,
         {studio, addedFeed("Loud", "HTTPS://CAL.EXAMPLE/studio.ics")}},
        {"a new feed without a name, link typed with spaces", true, {}, CalendarChoice::ics, "",
         "  webcal://cal.example/x.ics \t", std::nullopt, false,
         {addedFeed("Studio calendar", "webcal://cal.example/x.ics")}},
        {"a seeded feed that was removed meanwhile is added afresh", false, {family},
         CalendarChoice::ics, "Studio", "https://cal.example/studio.ics", studio.id, false,
         {family, addedFeed("Studio", "https://cal.example/studio.ics")}},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        world.settings.set(sk::useEventKit, c.useEventKitBefore);
        world.settings.set(sk::icsFeeds, c.feedsBefore);
        auto view = openOnCalendar(world);
        auto &state = view->wizardState();
        state.calendarChoice = c.choice;
        state.icsName = c.name;
        state.icsURL = c.link;
        state.seededFeedID = c.seeded;
        state.candidates = {ShootEvent{}};
        state.notify();
        // Without a choice Next is off, so applyCalendarChoice is called directly to show it
        // writes nothing.
        if (c.choice) {
            WizardWorld::pressNext(*view);
            EXPECT_EQ(state.step, Step::calendarPreview) << c.what;
        } else {
            EXPECT_FALSE(view->nextButton()->isEnabled()) << c.what;
            wizard::applyCalendarChoice(view->context());
        }
        EXPECT_EQ(world.settings.get(sk::useEventKit), c.useEventKitAfter) << c.what;
        QList<ICSFeed> after = world.settings.get(sk::icsFeeds);
        ASSERT_EQ(after.size(), c.feedsAfter.size()) << c.what;
        for (qsizetype i = 0; i < after.size(); ++i) {
            const ICSFeed &want = c.feedsAfter[i];
            // An added feed must get a fresh id not found among the earlier feeds. The id is then
            // cleared so the whole entry can be compared with the expected one.
            if (want.id.isNull()) {
                EXPECT_FALSE(after[i].id.isNull()) << c.what;
                EXPECT_FALSE(std::any_of(c.feedsBefore.cbegin(), c.feedsBefore.cend(),
                                         [&](const ICSFeed &f) { return f.id == after[i].id; }))
                    << c.what;
                after[i].id = QUuid();
            }
            EXPECT_EQ(after[i], want) << c.what << " #" << i;
        }
        // The typed texts stay as typed.
        EXPECT_EQ(state.icsName, c.name) << c.what;
        EXPECT_EQ(state.icsURL, c.link) << c.what;
    }
}

TEST(CalendarSource, PresetFeedEditedOnThePageIsUpdatedInPlace)
{
    WizardWorld world;
    world.addPreset(QStringLiteral("Wedding"));
    const ICSFeed studio = feed("Studio", "https://cal.example/studio.ics");
    const ICSFeed family = feed("Family", "https://cal.example/family.ics");
    world.settings.set(sk::useEventKit, false);
    world.settings.set(sk::icsFeeds, QList<ICSFeed>{studio, family});
    auto view = world.open();
    view->wizardState().presetChoiceSelection = PresetChoice::newPreset();
    view->wizardState().notify();
    WizardWorld::pressNext(*view);

    CalendarPage page{*view};
    ASSERT_TRUE(page.feedEntry()->isVisible());
    // Selecting all first makes the typed text replace the seeded text.
    page.linkField()->selectAll();
    QTest::keyClicks(page.linkField(), QStringLiteral("https://cal.example/moved.ics"));
    page.nameField()->selectAll();
    QTest::keyClicks(page.nameField(), QStringLiteral("Studio bookings"));
    WizardWorld::pressNext(*view);

    const QList<ICSFeed> feeds = world.settings.get(sk::icsFeeds);
    ASSERT_EQ(feeds.size(), 2);
    // The same id at the same position shows the first feed was edited in place.
    EXPECT_EQ(feeds[0].id, studio.id);
    EXPECT_EQ(feeds[0].name, QStringLiteral("Studio bookings"));
    EXPECT_EQ(feeds[0].urlString, QStringLiteral("https://cal.example/moved.ics"));
    EXPECT_EQ(feeds[1], family);
}

TEST(CalendarSource, CardsFieldsAndAccessLine)
{
    WizardWorld world;
    auto view = openOnCalendar(world);
    auto &state = view->wizardState();
    CalendarPage page{*view};
    shoot(*view, QStringLiteral("calendar-source-no-choice"));
    EXPECT_FALSE(page.appCard()->isSelected());
    EXPECT_FALSE(page.linkCard()->isSelected());
    EXPECT_FALSE(page.status()->isVisible());
    EXPECT_FALSE(page.feedEntry()->isVisible());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_EQ(page.appCard()->title(), QStringLiteral("The desktop's calendar (Evolution, GNOME Calendar)"));

    // No local store here: access cannot be granted. Next is on before the answer comes.
    page.appCard()->click();
    EXPECT_EQ(state.calendarChoice, CalendarChoice::eventKit);
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_TRUE(page.status()->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(state.eventKitGranted);
    EXPECT_EQ(page.statusText(), QStringLiteral("Your computer will ask you to allow calendar access"));
    shoot(*view, QStringLiteral("calendar-source-app-no-access"));

    // Pressing again with the store in place asks again and now hears yes.
    makeLocalStore(world);
    page.appCard()->click();
    QApplication::processEvents();
    EXPECT_TRUE(state.eventKitGranted);
    EXPECT_EQ(page.statusText(), QStringLiteral("Calendar access granted"));
    shoot(*view, QStringLiteral("calendar-source-app-granted"));

    page.linkCard()->click();
    EXPECT_EQ(state.calendarChoice, CalendarChoice::ics);
    EXPECT_TRUE(page.linkCard()->isSelected());
    EXPECT_FALSE(page.appCard()->isSelected());
    EXPECT_FALSE(page.status()->isVisible());
    EXPECT_TRUE(page.feedEntry()->isVisible());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_EQ(page.linkField()->placeholderText(),
              QStringLiteral("Paste the link — https://…/calendar.ics"));
    shoot(*view, QStringLiteral("calendar-source-link-empty"));

    QTest::keyClicks(page.nameField(), QStringLiteral("Studio bookings"));
    // A link with no scheme leaves Next disabled; the full https link enables it.
    QTest::keyClicks(page.linkField(), QStringLiteral("calendar.ics"));
    EXPECT_EQ(state.icsName, QStringLiteral("Studio bookings"));
    EXPECT_EQ(state.icsURL, QStringLiteral("calendar.ics"));
    EXPECT_FALSE(view->nextButton()->isEnabled());
    page.linkField()->clear();
    QTest::keyClicks(page.linkField(), QStringLiteral("https://studio.example/feeds/calendar.ics"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    shoot(*view, QStringLiteral("calendar-source-link-typed"));

    // The fields keep their text while the other card is chosen.
    page.appCard()->click();
    page.linkCard()->click();
    EXPECT_EQ(page.nameField()->text(), QStringLiteral("Studio bookings"));
    EXPECT_EQ(page.linkField()->text(), QStringLiteral("https://studio.example/feeds/calendar.ics"));
    // Nothing reached the settings while on the page.
    EXPECT_TRUE(world.settings.get(sk::icsFeeds).isEmpty());
    EXPECT_TRUE(world.settings.get(sk::useEventKit));
}

TEST(CalendarSource, SkipClearsTheCalendarsAndGoesToTheDestination)
{
    WizardWorld world;
    world.settings.set(sk::useEventKit, true);
    world.settings.set(sk::icsFeeds, QList<ICSFeed>{feed("Studio", "https://cal.example/a.ics"),
                                                    feed("Family", "https://cal.example/b.ics")});
    auto view = openOnCalendar(world);
    auto &state = view->wizardState();
    state.calendarChoice = CalendarChoice::ics;
    state.icsName = QStringLiteral("Studio");
    state.icsURL = QStringLiteral("https://cal.example/a.ics");
    // A random id stands for a previously seeded feed, which the skip must forget.
    state.seededFeedID = QUuid::createUuid();
    state.notify();

    CalendarPage page{*view};
    EXPECT_EQ(page.skip()->text(), QStringLiteral("I don't use a calendar — skip this"));
    page.skip()->click();
    QApplication::processEvents();
    // The history still holds the calendar step, so Back returns to it.
    EXPECT_EQ(state.step, Step::destination);
    EXPECT_EQ(state.history, (QList<Step>{Step::welcome, Step::calendarSource}));
    EXPECT_FALSE(world.settings.get(sk::useEventKit));
    EXPECT_TRUE(world.settings.get(sk::icsFeeds).isEmpty());
    // The feed list is stored as empty rather than removed from the store.
    EXPECT_TRUE(world.store.contains(QStringLiteral("icsFeeds")));

    // After the skip, returning finds no choice, no seeded id and empty fields.
    view->backButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.step, Step::calendarSource);
    CalendarPage again{*view};
    EXPECT_FALSE(state.calendarChoice);
    EXPECT_FALSE(state.seededFeedID);
    EXPECT_FALSE(again.appCard()->isSelected());
    EXPECT_FALSE(again.linkCard()->isSelected());
    EXPECT_TRUE(again.nameField()->text().isEmpty());
    EXPECT_TRUE(again.linkField()->text().isEmpty());
}

TEST(CalendarSource, AccessAnswerAfterTheWizardIsGoneIsDropped)
{
    WizardWorld world;
    makeLocalStore(world);
    auto view = openOnCalendar(world);
    CalendarPage page{*view};
    // The access answer is queued. The wizard is destroyed before processEvents delivers it, and
    // the test passes if that delivery does not act on it.
    page.appCard()->click();
    // The answer is queued; the wizard goes before it is delivered.
    view->close();
    view.reset();
    QApplication::processEvents();
    SUCCEED();
}
