// The booking breakdown step: the label guesses, the pieces a booking is cut into, the numbering
// of repeated labels, the shoot type, the folder-name preview, and the page with its rows.
#include "BookingFixtures.h"
#include "WizardFixture.h"
#include "ui/wizard/BookingItems.h"
#include "ui/wizard/NameStepWidgets.h"
#include "ui/wizard/WizardSteps.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace wizardtest;
using wizard::BookingItem;

namespace {

// The fields that matter of each item, as one line each, so a whole list compares at once.
QStringList described(const QList<BookingItem> &items)
{
    // Each item becomes "text|label|on or off|source|segment", for example "Jane
    // Smith|Name|on|title|0". A missing segmentIndex is written as "-", and items added without a
    // source, such as the date, leave that field empty.
    QStringList lines;
    for (const BookingItem &i : items)
        lines.append(
            QStringLiteral("%1|%2|%3|%4|%5")
                .arg(i.text, i.label, i.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                     i.source,
                     i.segmentIndex ? QString::number(*i.segmentIndex) : QStringLiteral("-")));
    return lines;
}

QStringList labels(const QList<BookingItem> &items)
{
    QStringList result;
    for (const BookingItem &i : items)
        result.append(i.label);
    return result;
}

// The candidate is set before moving to the naming-info step so that the step builds its list from
// that booking. The event pass lets the page finish laying out its rows.
std::unique_ptr<SetupWizardView> openOnBreakdown(WizardWorld &world,
                                                 const std::optional<ShootEvent> &event)
{
    auto view = world.open();
    if (event)
        view->wizardState().candidates = {*event};
    WizardWorld::onStep(*view, Step::namingInfo);
    QApplication::processEvents();
    return view;
}

// When the preview widget is missing, a marker string is returned, so the comparison fails with a
// readable value instead of dereferencing null.
QString previewText(SetupWizardView &view)
{
    auto *preview = view.page()->findChild<wizard::FolderNamePreview *>();
    return preview ? preview->name() : QStringLiteral("<no preview>");
}

} // namespace

TEST(BookingBreakdown, GuessesWhatAPieceIs)
{
    // The cases pin the guessing rules. A phone needs most of its characters to be digits: 11 of
    // 12 passes, 7 of 20 does not. Initials are two or three capital letters. A "Resources:" or
    // "location:" prefix names the label in any case. A shoot-type word counts even inside another
    // word. A name is two or three capitalised words, judged only by shape, so "Kew Gardens"
    // passes while a lowercase word, "&" or a fourth word fails.
    const struct {
        QString text;
        QString label;
    } cases[] = {
        {QStringLiteral("jane@example.com"), QStringLiteral("Email")},
        {QStringLiteral("07700-900123"), QStringLiteral("Phone")}, // 11 digits of 12
        {QStringLiteral("Call 1234567 evening"), QString()},       // 7 digits of 20
        {QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666\u0667"), QStringLiteral("Phone")},
        {QStringLiteral("JS"), QStringLiteral("Initials")},
        {QStringLiteral("ABC"), QStringLiteral("Initials")},
        {QStringLiteral("E\u0301C"), QStringLiteral("Initials")}, // É as E and a combining accent
        {QStringLiteral("Js"), QString()},
        {QStringLiteral("ABCD"), QString()},
        {QStringLiteral("A1"), QString()},
        {QStringLiteral("Resources: two lights"), QStringLiteral("Resources")},
        {QStringLiteral("location: Kew Gardens"), QStringLiteral("Location")},
        {QStringLiteral("Competition"), QStringLiteral("Type")}, // holds "pet"
        {QStringLiteral("Smith Wedding"), QStringLiteral("Type")},
        {QStringLiteral("Jane Smith"), QStringLiteral("Name")},
        {QStringLiteral("Mary Ann Jones"), QStringLiteral("Name")},
        {QStringLiteral("\u00C9lodie Durand"), QStringLiteral("Name")},
        {QStringLiteral("Jane  Smith"), QStringLiteral("Name")}, // empty pieces dropped
        {QStringLiteral("Jane van Smith"), QString()},
        {QStringLiteral("Jane & John"), QString()},
        {QStringLiteral("Anna Maria Luisa Ortiz"), QString()},
        {QStringLiteral("Kew Gardens"), QStringLiteral("Name")},
        {QStringLiteral("two lights"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wizard::guessLabel(c.text), c.label) << c.text.toStdString();
}

TEST(BookingBreakdown, ShootTypes)
{
    // The order of this list is the order in which matchedShootType tries the types, so moving an
    // entry changes which type wins.
    EXPECT_EQ(wizard::builtInShootTypes(),
              QStringList({"Wedding", "Engagement", "Portrait", "Newborn", "Babyface", "Family",
                           "Christening", "Maternity", "Headshots", "Commercial", "Event", "Pet"}));
    EXPECT_FALSE(wizard::matchedShootType(std::nullopt));
    EXPECT_FALSE(wizard::matchedShootType(booking(QStringLiteral("Jane Smith"))));
    // The list order decides, not where the word stands; the notes count too.
    EXPECT_EQ(wizard::matchedShootType(
                  booking(QStringLiteral("Family day"), QStringLiteral("then the WEDDING"))),
              QStringLiteral("Wedding"));
    EXPECT_EQ(wizard::matchedShootType(booking(QStringLiteral("Dog competition"))),
              QStringLiteral("Pet"));
    // Title and notes are joined by a space, not run together.
    EXPECT_FALSE(wizard::matchedShootType(booking(QStringLiteral("Carpe"), QStringLiteral("t"))));

    // The label is compared without regard to case but is not trimmed, so " Type" does not count.
    // An unticked item does not count, and an empty list gives false.
    EXPECT_TRUE(wizard::hasEnabledTypeItem({item("Wedding", "type", true)}));
    EXPECT_FALSE(wizard::hasEnabledTypeItem({item("Wedding", "Type", false)}));
    EXPECT_FALSE(wizard::hasEnabledTypeItem({item("Wedding", " Type", true)}));
    EXPECT_FALSE(wizard::hasEnabledTypeItem({}));
}

TEST(BookingBreakdown, CutsABookingIntoItems)
{
    // items lists the expected described() lines in order. In each case the date is added last,
    // unticked and without a source.
    const struct {
        const char *what;
        ShootEvent event;
        QStringList items;
    } cases[] = {
        {"the guessed name is ticked; the title's shoot type is not listed twice",
         booking(QStringLiteral("Jane Smith - Newborn")),
         {"Jane Smith|Name|on|title|0", "Newborn|Type|off|title|1", "2025-03-10|Date|off||-"}},
        {"no guessed name: the longest piece is the name; the shoot type is added ticked",
         booking(QStringLiteral("Smith Wedding - Jane & John")),
         {"Smith Wedding|Name|on|title|0", "Jane & John||off|title|1", "Wedding|Type|on||-",
          "2025-03-10|Date|off||-"}},
        {"two names: the second is numbered",
         booking(QStringLiteral("Jane Smith / Tom Jones")),
         {"Jane Smith|Name|on|title|0", "Tom Jones|Name 2|off|title|1", "2025-03-10|Date|off||-"}},
        {"repeated pieces are listed once; positions count every piece",
         booking(QStringLiteral("Jane Smith, JANE SMITH, Portrait"),
                 QStringLiteral("jane smith\nkew gardens\nBring: two lights"),
                 QStringLiteral("Kew Gardens")),
         {"Jane Smith|Name|on|title|0", "Portrait|Type|off|title|2",
          "Kew Gardens|Location|off|location|-", "Bring: two lights||off|notes|2",
          "2025-03-10|Date|off||-"}},
        {"no pieces: only the location and the date",
         booking(QStringLiteral("x"), std::nullopt, QStringLiteral("Studio 2")),
         {"Studio 2|Location|off|location|-", "2025-03-10|Date|off||-"}},
        {"an empty location is left out",
         booking(QStringLiteral("x"), QString(), QString()),
         {"2025-03-10|Date|off||-"}},
        {"equal lengths: the first is the name",
         booking(QStringLiteral("abcd: efgh")),
         {"abcd|Name|on|title|0", "efgh||off|title|1", "2025-03-10|Date|off||-"}},
    };
    // The location is written as "Kew Gardens" and the same text in the notes is dropped as a
    // repeat. "Bring: two lights" keeps segment 2 because the dropped "jane smith" and "kew
    // gardens" still count as positions.
    for (const auto &c : cases)
        EXPECT_EQ(described(wizard::bookingItemsFor(c.event)), c.items) << c.what;
}

// Notes are added one at a time until the list holds more than ten items. Three title pieces plus
// notes 1 to 8 make 11 items; note 8 sits at index 10 with zero-based segment 7, and the date
// makes 12.
TEST(BookingBreakdown, NotesStopOnceTheListPassesTen)
{
    QStringList notes;
    for (int i = 1; i <= 15; ++i)
        notes.append(QStringLiteral("note %1").arg(i));
    const auto items = wizard::bookingItemsFor(
        booking(QStringLiteral("alpha one - beta two - gamma three"), notes.join('\n')));
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items.at(10).text, QStringLiteral("note 8"));
    EXPECT_EQ(items.at(10).segmentIndex, 7);
    EXPECT_EQ(items.at(11).label, QStringLiteral("Date"));

    // Already past ten before the notes: one notes piece still gets in.
    QStringList title;
    for (int i = 1; i <= 11; ++i)
        title.append(QStringLiteral("piece %1").arg(i));
    // Eleven title pieces already pass ten, yet one note is still added before the check stops the
    // notes, giving 11 + 1 + date = 13.
    const auto crowded =
        wizard::bookingItemsFor(booking(title.join(QStringLiteral(", ")), notes.join('\n')));
    ASSERT_EQ(crowded.size(), 13);
    EXPECT_EQ(crowded.at(11).text, QStringLiteral("note 1"));
}

TEST(BookingBreakdown, NumbersRepeatedLabels)
{
    // Ticked items keep their plain label and unticked repeats are numbered in list order. Labels
    // are compared trimmed and without regard to case. A numbered result that collides with an
    // existing label is numbered again, as "name 2" becomes "name 2 2".
    const struct {
        const char *what;
        QList<BookingItem> items;
        QStringList labels;
    } cases[] = {
        {"ticked items keep the plain label",
         {item("a", "Name", false), item("b", "Name", true)},
         {"Name 2", "Name"}},
        {"a numbered label counts in turn",
         {item("a", "Name", true), item("b", "Name", false), item("c", "name 2", false)},
         {"Name", "Name 2", "name 2 2"}},
        {"case and surrounding space are ignored; the first keeps its spelling",
         {item("a", " date ", true), item("b", "Date", false)},
         {" date ", "Date 2"}},
        {"blank labels are never numbered",
         {item("a", "", true), item("b", "  ", false), item("c", "", false)},
         {"", "  ", ""}},
        {"a third gets 3",
         {item("a", "Email", false), item("b", "Email", false), item("c", "Email", false)},
         {"Email", "Email 2", "Email 3"}},
    };
    for (const auto &c : cases) {
        QList<BookingItem> items = c.items;
        wizard::disambiguateLabels(items);
        EXPECT_EQ(labels(items), c.labels) << c.what;
    }

    // The user ticks the second name and unticks the first: both keep their labels.
    QList<BookingItem> items =
        wizard::bookingItemsFor(booking(QStringLiteral("Jane Smith / Tom Jones")));
    // Swapping the ticks changes no label, because "Name" and "Name 2" are already distinct.
    items[0].enabled = false;
    items[1].enabled = true;
    wizard::disambiguateLabels(items);
    EXPECT_EQ(labels(items), QStringList({"Name", "Name 2", "Date"}));
}

TEST(BookingBreakdown, PreviewOfTheTickedItems)
{
    const QDateTime now{QDate(2025, 3, 3), QTime(9, 0)};
    const ShootEvent smith = booking(QStringLiteral("Smith Wedding - Jane & John"));
    const struct {
        const char *what;
        QList<BookingItem> items;
        std::optional<ShootEvent> event;
        QString preview;
    } cases[] = {
        {"name and type", wizard::bookingItemsFor(smith), smith,
         QStringLiteral("Smith Wedding - Wedding")},
        {"nothing ticked: the date",
         {item("Jane", "Name", false)},
         smith,
         QStringLiteral("2025-03-10")},
        {"no booking: today", {}, std::nullopt, QStringLiteral("2025-03-03")},
        {"the name is cleaned; other labels keep the text",
         {item("Jane/Smith", "Name", true), item("  JS ", "Initials", true)},
         smith,
         QStringLiteral("Jane-Smith -   JS ")},
        {"a type without a match is Wedding; blank labels give nothing",
         {item("Portrait", "Type", true), item("x", " ", true)},
         booking(QStringLiteral("Jane")),
         QStringLiteral("Wedding")},
        {"a label 'date' with spaces is the date",
         {item("whatever", " date ", true), item("Jane", "Name 2", true)},
         smith,
         QStringLiteral("2025-03-10 - Jane")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wizard::bookingNamePreview(c.items, c.event, now), c.preview) << c.what;
}

TEST(BookingBreakdown, FillsOnceFromTheCurrentBooking)
{
    WizardWorld world;
    auto view = world.open();
    wizard::WizardContext &context = view->context();
    auto &state = view->wizardState();

    // It returns false and fills nothing when there is no current booking; the preview then falls
    // back to the current day.
    EXPECT_FALSE(wizard::populateBookingItems(context)); // no booking
    EXPECT_TRUE(state.bookingItems.isEmpty());
    EXPECT_EQ(wizard::bookingNamePreview(context), QStringLiteral("2025-03-03"));

    state.candidates = {booking(QStringLiteral("Other")),
                        booking(QStringLiteral("Smith Wedding - Jane & John"))};
    state.candidateIndex = 1;
    // The current booking is the one at candidateIndex, here the second candidate. It yields four
    // items: name, "Jane & John", the added Wedding type and the date.
    EXPECT_TRUE(wizard::populateBookingItems(context));
    ASSERT_EQ(state.bookingItems.size(), 4);
    state.bookingItems[1].enabled = true;
    state.bookingItems[1].label = QStringLiteral("Couple");

    // Another booking later: the list stays, the preview follows the new booking.
    ShootEvent next = booking(QStringLiteral("Jones newborn"));
    next.start = QDateTime(QDate(2025, 4, 1), QTime(10, 0));
    state.candidates = {next};
    state.candidateIndex = 0;
    // A list that is already filled is not rebuilt, so false comes back and the user's edits stay.
    // The ticked Type item now resolves to the new booking's match, Newborn, while the Name and
    // "Couple" items keep their own text, giving "Smith Wedding - Jane & John - Newborn".
    EXPECT_FALSE(wizard::populateBookingItems(context));
    EXPECT_EQ(state.bookingItems.at(1).label, QStringLiteral("Couple"));
    EXPECT_EQ(wizard::bookingNamePreview(context),
              QStringLiteral("Smith Wedding - Jane & John - Newborn"));
}

TEST(BookingBreakdownPage, WithoutABooking)
{
    WizardWorld world;
    auto view = openOnBreakdown(world, std::nullopt);
    EXPECT_EQ(view->titleText(), QStringLiteral("Spotted in this booking"));
    EXPECT_TRUE(view->page()->findChildren<QCheckBox *>().isEmpty());
    EXPECT_EQ(previewText(*view), QStringLiteral("2025-03-03"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    shoot(*view, QStringLiteral("breakdown-no-booking"));
}

TEST(BookingBreakdownPage, TicksAndLabelsWriteTheItems)
{
    WizardWorld world;
    auto view = openOnBreakdown(
        world, booking(QStringLiteral("Jane Smith / Tom Jones - Newborn"),
                       QStringLiteral("Client: Jane Smith (jane.smith@example.com)\n"
                                      "Phone: 07700 900123\nResources: two lights, backdrop\n"
                                      "A very long note about parking behind the church hall "
                                      "and the side door"),
                       QStringLiteral("St Mary's Church, Kew")));
    auto &state = view->wizardState();
    ASSERT_EQ(state.bookingItems.size(), 11);
    // The ticks and fields are matched to items by position, which assumes the page builds its
    // rows in item order.
    const auto ticks = view->page()->findChildren<QCheckBox *>(QStringLiteral("itemTick"));
    const auto fields = view->page()->findChildren<QLineEdit *>(QStringLiteral("itemLabel"));
    ASSERT_EQ(ticks.size(), state.bookingItems.size());
    ASSERT_EQ(fields.size(), state.bookingItems.size());
    for (int i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks.at(i)->isChecked(), state.bookingItems.at(i).enabled) << i;
        EXPECT_EQ(fields.at(i)->text(), state.bookingItems.at(i).label) << i;
        EXPECT_EQ(fields.at(i)->placeholderText(), QStringLiteral("Label"));
    }
    EXPECT_EQ(previewText(*view), QStringLiteral("Jane Smith"));
    shoot(*view, QStringLiteral("breakdown-many"));
    shootEnd(*view, QStringLiteral("breakdown-many"));

    // Faded while unticked, full once ticked.
    const auto fade = [&](int i) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(
            fields.at(i)->parentWidget()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_DOUBLE_EQ(fade(1), 0.5);
    // Ticking writes enabled straight into the state, removes the fade and updates the preview at
    // once.
    ticks.at(1)->click(); // Tom Jones, "Name 2"
    EXPECT_TRUE(state.bookingItems.at(1).enabled);
    EXPECT_DOUBLE_EQ(fade(1), 1.0);
    EXPECT_EQ(previewText(*view), QStringLiteral("Jane Smith - Tom Jones"));

    // Relabelling to an existing label and pressing Return numbers it.
    fields.at(1)->setFocus();
    fields.at(1)->selectAll();
    QTest::keyClicks(fields.at(1), QStringLiteral("Name"));
    EXPECT_EQ(state.bookingItems.at(1).label, QStringLiteral("Name"));
    QTest::keyClick(fields.at(1), Qt::Key_Return);
    EXPECT_EQ(state.bookingItems.at(0).label, QStringLiteral("Name"));
    EXPECT_EQ(state.bookingItems.at(1).label, QStringLiteral("Name 2"));
    EXPECT_EQ(fields.at(1)->text(), QStringLiteral("Name 2"));

    // Unticking Jane Smith and ticking the type and the date give a preview in list order.
    ticks.at(0)->click();
    EXPECT_FALSE(state.bookingItems.at(0).enabled);
    ticks.at(2)->click();  // Newborn, "Type"
    ticks.back()->click(); // the date
    EXPECT_EQ(previewText(*view), QStringLiteral("Tom Jones - Newborn - 2025-03-10"));
    shoot(*view, QStringLiteral("breakdown-ticked"));
    shootEnd(*view, QStringLiteral("breakdown-ticked"));

    // Continue builds the name parts from the ticks.
    WizardWorld::pressNext(*view);
    EXPECT_EQ(state.step, Step::nameOrder);
    EXPECT_EQ(wizard::folderNameTemplate(state.nameParts),
              QStringLiteral("{name 2} - {type} - {date}"));
}

TEST(BookingBreakdownPage, ComingBackKeepsTheList)
{
    WizardWorld world;
    auto view = openOnBreakdown(world, booking(QStringLiteral("Jane Smith - Portrait")));
    auto &state = view->wizardState();
    // Index 1 is the Portrait type item, unticked at first, so clicking it gives the list a change
    // that a rebuild would lose.
    view->page()->findChildren<QCheckBox *>(QStringLiteral("itemTick")).at(1)->click();
    const QList<BookingItem> chosen = state.bookingItems;

    WizardWorld::pressNext(*view);
    view->goBack();
    QApplication::processEvents();
    EXPECT_EQ(state.step, Step::namingInfo);
    // Coming back must not refill the list from the booking, so the edited items and their ticks
    // survive.
    EXPECT_EQ(state.bookingItems, chosen);
    EXPECT_TRUE(
        view->page()->findChildren<QCheckBox *>(QStringLiteral("itemTick")).at(1)->isChecked());
}
