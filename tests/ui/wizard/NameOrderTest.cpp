// The name order step: the parts built from the ticked booking items, the naming settings they
// write, the user's order kept across rebuilds, moving and removing parts, the preview without
// the excluded words and characters, the shoot types, and the page.
#include "BookingFixtures.h"
#include "WizardFixture.h"
#include "ui/wizard/BookingItems.h"
#include "ui/wizard/NameParts.h"
#include "ui/wizard/NameStepWidgets.h"
#include "ui/wizard/WizardSteps.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace wizardtest;
using wizard::BookingItem;
using wizard::NamePart;

namespace {

// The label is the token without its first and last characters, so "{b}" gives "b". Only the merge
// check uses this.
NamePart part(const QString &token, const QString &example)
{
    NamePart made;
    made.token = token;
    made.label = token.mid(1, token.size() - 2);
    made.example = example;
    return made;
}

// Token order alone, for checks on the order of parts after moves and removals.
QStringList tokens(const QList<NamePart> &parts)
{
    QStringList result;
    for (const NamePart &p : parts)
        result.append(p.token);
    return result;
}

// Joins token, label and example with '|' so one list comparison checks all three fields, e.g.
// "{type}|Type|Wedding".
QStringList described(const QList<NamePart> &parts)
{
    QStringList result;
    for (const NamePart &p : parts)
        result.append(p.token + QLatin1Char('|') + p.label + QLatin1Char('|') + p.example);
    return result;
}

// A wizard with a booking and its items, as the breakdown step leaves them.
struct NamingWorld : WizardWorld {
    // Opened in the constructor and owned here. state() and context() both go through it.
    std::unique_ptr<SetupWizardView> view;

    // Puts the booking and its items straight into the state, as if the earlier steps had filled
    // them.
    explicit NamingWorld(const ShootEvent &event, const QList<BookingItem> &items)
    {
        view = open();
        state().candidates = {event};
        state().bookingItems = items;
    }
    wizard::WizardState &state() { return view->wizardState(); }
    wizard::WizardContext &context() { return view->context(); }
    // buildNameParts writes both the state's parts and the naming settings that the tests read
    // back.
    void build() { wizard::buildNameParts(context()); }
};

const ShootEvent smithWedding = booking(QStringLiteral("Jane Smith - wedding"),
                                        QStringLiteral("jane@example.com\nThe Old Barn"));

// Three items are ticked, giving three parts. The venue and date items are unticked. Each item
// carries a source and segment index that the naming field and name pattern checks read back.
QList<BookingItem> smithItems()
{
    return {item("Jane Smith", "Name", true, "title", 0), item("wedding", "Type", true, "title", 1),
            item("jane@example.com", "Email", true, "notes", 0),
            item("The Old Barn", "Venue", false, "notes", 1), item("2025-03-10", "Date", false)};
}

} // namespace

// The label is trimmed of whitespace, including the non-breaking space, lower-cased and wrapped in
// braces. Inner spaces are kept, as in "{name 2}". A blank or null label gives no token.
TEST(NameOrder, TokensOfLabels)
{
    const struct {
        QString label;
        std::optional<QString> token;
    } cases[] = {
        {QStringLiteral("Name"), QStringLiteral("{name}")},
        {QStringLiteral(" DATE\t"), QStringLiteral("{date}")},
        {QStringLiteral("type"), QStringLiteral("{type}")},
        {QStringLiteral("Name 2"), QStringLiteral("{name 2}")},
        {QStringLiteral("\u00a0Venue "), QStringLiteral("{venue}")},
        {QStringLiteral(" \t"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wizard::tokenForLabel(c.label), c.token) << c.label.toStdString();
}

TEST(NameOrder, BuildsPartsAndNamingSettings)
{
    NamingWorld world(smithWedding, smithItems());
    world.build();
    // The type's example comes out capitalised, "Wedding", from the item's lower-case text.
    EXPECT_EQ(described(world.state().nameParts),
              QStringList({"{name}|Name|Jane Smith", "{type}|Type|Wedding",
                           "{email}|Email|jane@example.com"}));
    // The template joins the tokens with " - " in part order, and the store holds the same string.
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate),
              QStringLiteral("{name} - {type} - {email}"));
    EXPECT_EQ(world.store.value(QStringLiteral("folderNameTemplate")).toString(),
              QStringLiteral("{name} - {type} - {email}"));

    const QList<NamingField> fields = world.settings.get(sk::namingFields);
    // Only the email becomes a naming field. The name and type parts are not stored in
    // namingFields.
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.at(0).label, QStringLiteral("Email"));
    EXPECT_EQ(fields.at(0).example, QStringLiteral("jane@example.com"));
    EXPECT_EQ(fields.at(0).source, QStringLiteral("notes"));
    EXPECT_EQ(fields.at(0).segmentIndex, 0);

    // The name item's place, title segment 0, becomes the name pattern, written as not yet
    // confirmed.
    EXPECT_EQ(world.settings.get(sk::namePatternSource), QStringLiteral("title"));
    EXPECT_EQ(world.settings.get(sk::namePatternIndex), 0);
    EXPECT_FALSE(world.settings.get(sk::namePatternConfirmed));
    // filter matches without regard to case, so this counts how many entries contain "Wedding":
    // exactly one.
    EXPECT_EQ(world.settings.get(sk::shootTypes).filter(QStringLiteral("Wedding")).size(), 1);
}

TEST(NameOrder, PartsOfEachKind)
{
    const struct {
        const char *what;
        QList<BookingItem> items;
        std::optional<ShootEvent> event;
        QStringList parts;
        QStringList fieldLabels;
    } cases[] = {
        {"the name is cleaned; the date is the booking's; a type without a match keeps its text",
         {item(" Jane/Smith ", "Name", true), item("x", "date", true),
          item("Boudoir", "Type", true)},
         booking(QStringLiteral("Jane")),
         {"{name}|Name|Jane-Smith", "{date}|Date|2025-03-10", "{type}|Type|Boudoir"},
         {}},
        {"without a booking the date is today's",
         {item("x", "Date", true)},
         std::nullopt,
         {"{date}|Date|2025-03-03"},
         {}},
        {"unticked and unlabelled items make nothing",
         {item("a", "Name", false), item("b", "  ", true)},
         booking(QStringLiteral("a")),
         {},
         {}},
        {"a second name is a custom part and a naming field",
         {item("Jane", "Name", true), item("Tom", "Name 2", true)},
         booking(QStringLiteral("a")),
         {"{name}|Name|Jane", "{name 2}|Name 2|Tom"},
         {"Name 2"}},
        {"labels are made unique first",
         {item("Jane", "Name", true), item("Tom", "name", true)},
         booking(QStringLiteral("a")),
         {"{name}|Name|Jane", "{name 2}|name 2|Tom"},
         {"name 2"}},
        {"the custom label is trimmed, its case kept",
         {item("Kew", " Venue\t", true)},
         booking(QStringLiteral("a")),
         {"{venue}|Venue|Kew"},
         {"Venue"}},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh world. With no event, the candidates are cleared so there is no
        // booking to take a date from.
        NamingWorld world(c.event.value_or(ShootEvent{}), c.items);
        if (!c.event)
            world.state().candidates.clear();
        world.build();
        EXPECT_EQ(described(world.state().nameParts), c.parts) << c.what;
        QStringList fieldLabels;
        for (const NamingField &field : world.settings.get(sk::namingFields))
            fieldLabels.append(field.label);
        EXPECT_EQ(fieldLabels, c.fieldLabels) << c.what;
    }
}

TEST(NameOrder, RebuildKeepsTheUsersOrder)
{
    NamingWorld world(smithWedding, smithItems());
    world.build();
    // Moves the part at index 1 up one place.
    wizard::moveNamePart(world.context(), 1, -1); // type to the top
    EXPECT_EQ(tokens(world.state().nameParts), QStringList({"{type}", "{name}", "{email}"}));
    // Moving does not rewrite the template.
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate),
              QStringLiteral("{name} - {type} - {email}"));

    // A rebuild keeps the user's order and appends the newly ticked venue at the end. Unlike a
    // move, it rewrites the template in that order.
    world.state().bookingItems[3].enabled = true; // the venue
    world.build();
    EXPECT_EQ(tokens(world.state().nameParts),
              QStringList({"{type}", "{name}", "{email}", "{venue}"}));
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate),
              QStringLiteral("{type} - {name} - {email} - {venue}"));

    // Unticking the name drops it; the name pattern stays as it was.
    world.settings.set(sk::namePatternConfirmed, true);
    world.state().bookingItems[0].enabled = false;
    world.build();
    // The name is dropped, but the pattern's source, index and confirmed flag are left alone.
    EXPECT_EQ(tokens(world.state().nameParts), QStringList({"{type}", "{email}", "{venue}"}));
    EXPECT_EQ(world.settings.get(sk::namePatternSource), QStringLiteral("title"));
    EXPECT_EQ(world.settings.get(sk::namePatternIndex), 0);
    EXPECT_TRUE(world.settings.get(sk::namePatternConfirmed));

    // Kept parts take the new values.
    const QList<NamePart> merged =
        wizard::mergedNameParts({part("{b}", "old"), part("{gone}", "x"), part("{a}", "old")},
                                {part("{a}", "new a"), part("{c}", "c"), part("{b}", "new b")});
    // The merge keeps the old order for tokens still present (b before a), takes their new
    // examples, drops {gone}, and appends the new {c}.
    EXPECT_EQ(described(merged), QStringList({"{b}|b|new b", "{a}|a|new a", "{c}|c|c"}));
}

// Each case starts from title, index 2, confirmed. Only the first ticked item labelled exactly
// "name", in any case, can move the pattern. A different place rewrites it and clears
// confirmation, and no source leaves it unchanged.
TEST(NameOrder, NamePattern)
{
    const struct {
        const char *what;
        QList<BookingItem> items;
        QString source;
        qint64 index;
        bool confirmed;
    } cases[] = {
        {"a new place is written and must be confirmed again",
         {item("Jane", "Name", true, "notes", 3)},
         "notes",
         3,
         false},
        {"the same place writes nothing",
         {item("Jane", "Name", true, "title", 2)},
         "title",
         2,
         true},
        {"a name from no booking field leaves the pattern",
         {item("Jane", "Name", true)},
         "title",
         2,
         true},
        {"only the first name counts",
         {item("Jane", "name", true, "title", 2), item("Tom", "Name 2", true, "notes", 5)},
         "title",
         2,
         true},
        {"a numbered name never sets the pattern",
         {item("Tom", "Name 2", true, "notes", 5)},
         "title",
         2,
         true},
        {"a name whose label has spaces is not the name",
         {item("Jane", " Name", true, "notes", 4)},
         "title",
         2,
         true},
    };
    for (const auto &c : cases) {
        NamingWorld world(booking(QStringLiteral("Jane")), c.items);
        world.settings.set(sk::namePatternSource, QStringLiteral("title"));
        world.settings.set(sk::namePatternIndex, 2);
        world.settings.set(sk::namePatternConfirmed, true);
        world.build();
        EXPECT_EQ(world.settings.get(sk::namePatternSource), c.source) << c.what;
        EXPECT_EQ(world.settings.get(sk::namePatternIndex), c.index) << c.what;
        EXPECT_EQ(world.settings.get(sk::namePatternConfirmed), c.confirmed) << c.what;
    }
}

// A ticked type item adds the built-in spelling "Wedding" from the booking's title unless the list
// already holds it in any case. With no ticked type item, nothing is added.
TEST(NameOrder, ShootTypeOfTheBookingIsAdded)
{
    const struct {
        const char *what;
        QStringList before;
        QList<BookingItem> items;
        QStringList after;
    } cases[] = {
        {"added, spelt as built in",
         {"Boudoir"},
         {item("x", "Type", true)},
         {"Boudoir", "Wedding"}},
        {"already there in another case", {"WEDDING"}, {item("x", "type", true)}, {"WEDDING"}},
        {"no ticked type item", {}, {item("x", "Type", false)}, {}},
    };
    for (const auto &c : cases) {
        NamingWorld world(booking(QStringLiteral("Jones wedding")), c.items);
        world.settings.set(sk::shootTypes, c.before);
        world.build();
        EXPECT_EQ(world.settings.get(sk::shootTypes), c.after) << c.what;
    }
}

// An extra "Studio" field is added so that removing a part can be shown to drop only its own
// naming field.
TEST(NameOrder, RemovingAPart)
{
    NamingWorld world(smithWedding, smithItems());
    world.build();
    QList<NamingField> fields = world.settings.get(sk::namingFields);
    NamingField other;
    other.label = QStringLiteral("Studio");
    other.example = QStringLiteral("North");
    fields.append(other);
    world.settings.set(sk::namingFields, fields);

    // Removing a part unticks its item and drops its naming field. The template is not rewritten
    // here.
    wizard::removeNamePart(world.context(), 2); // {email}
    EXPECT_EQ(tokens(world.state().nameParts), QStringList({"{name}", "{type}"}));
    EXPECT_FALSE(world.state().bookingItems.at(2).enabled);
    ASSERT_EQ(world.settings.get(sk::namingFields).size(), 1);
    EXPECT_EQ(world.settings.get(sk::namingFields).at(0).label, QStringLiteral("Studio"));
    // The template follows on Continue, not here.
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate),
              QStringLiteral("{name} - {type} - {email}"));

    // Every ticked item of the token is unticked.
    world.state().bookingItems[0].label = QStringLiteral("Name");
    world.state().bookingItems[3] = item("Jane", " name", true);
    wizard::removeNamePart(world.context(), 0);
    EXPECT_FALSE(world.state().bookingItems.at(0).enabled);
    EXPECT_FALSE(world.state().bookingItems.at(3).enabled);

    // Out of range: nothing.
    const QList<NamePart> before = world.state().nameParts;
    // Indices past either end, and moves that would leave the list, are ignored and leave the
    // parts unchanged.
    wizard::removeNamePart(world.context(), 5);
    wizard::removeNamePart(world.context(), -1);
    wizard::moveNamePart(world.context(), 0, -1);
    wizard::moveNamePart(world.context(), 0, 1);
    wizard::moveNamePart(world.context(), 3, -1);
    EXPECT_EQ(world.state().nameParts, before);
}

TEST(NameOrder, PreviewLeavesOutExcludedWordsAndCharacters)
{
    // A fixed clock, so the preview's fallback date is known.
    const QDateTime now{QDate(2025, 3, 3), QTime(9, 0)};
    const auto preview = [&](const QList<NamePart> &parts, const NameExclusions &exclusions) {
        return wizard::namePreview(parts, booking(QStringLiteral("a")), now, exclusions);
    };
    // Default exclusions remove some characters but no words. Clearing the characters turns
    // character removal off.
    const NameExclusions standard; // the characters when the key is absent, no words
    NameExclusions none;
    none.characters.clear();
    NameExclusions initials;
    initials.words = {QStringLiteral("DL")};

    // The ampersand and apostrophe are removed, and the doubled space left behind collapses to
    // one.
    EXPECT_EQ(preview({part("{name}", "Sarah & James O'Brien")}, standard),
              QStringLiteral("Sarah James OBrien"));
    EXPECT_EQ(preview({part("{name}", "Sarah & James O'Brien")}, none),
              QStringLiteral("Sarah & James O'Brien"));
    // "DL" is removed as a whole word in any case. That empties the second part, but its " - "
    // separator stays, while "Sandler" keeps its letters.
    EXPECT_EQ(preview({part("{name}", "DL Smith  Wedding"), part("{x}", "dl")}, initials),
              QStringLiteral("Smith Wedding - "));
    EXPECT_EQ(preview({part("{name}", "Sandler")}, initials), QStringLiteral("Sandler"));
    // The date keeps its hyphens; an empty value keeps its place; nothing is shortened.
    const QString longName(120, QLatin1Char('a'));
    // "&&" becomes empty but keeps its place. The date's hyphens are not excluded, and the
    // 120-character value is not cut.
    EXPECT_EQ(preview({part("{name}", "&&"), part("{date}", "2025-03-10"), part("{v}", longName)},
                      standard),
              QStringLiteral(" - 2025-03-10 - ") + longName);
    // With no parts, the preview falls back to the booking's date, and without a booking to the
    // clock's date.
    EXPECT_EQ(preview({}, standard), QStringLiteral("2025-03-10"));
    EXPECT_EQ(wizard::namePreview({}, std::nullopt, now, standard), QStringLiteral("2025-03-03"));
}

TEST(NameOrder, PreviewReadsTheWizardsSettings)
{
    NamingWorld world(smithWedding, {item("DL Sarah & James O'Brien", "Name", true)});
    world.build();
    // The context form reads the exclusions from settings. By default no words are excluded, so
    // "DL" stays.
    EXPECT_EQ(wizard::namePreview(world.context()), QStringLiteral("DL Sarah James OBrien"));
    world.settings.set(sk::excludedNameWords, QStringLiteral("DL"));
    world.settings.set(sk::excludedNameCharacters, QString());
    EXPECT_EQ(wizard::namePreview(world.context()), QStringLiteral("Sarah & James O'Brien"));
}

TEST(NameOrder, AddShootType)
{
    WizardWorld world;
    auto view = world.open();
    auto &state = view->wizardState();
    world.settings.set(sk::shootTypes, {QStringLiteral("Wedding")});

    state.newTypeText = QStringLiteral(" \tBoudoir\u00a0");
    // The text is trimmed of whitespace, including the non-breaking space, then appended, stored,
    // and cleared from the state.
    wizard::addShootType(view->context());
    EXPECT_EQ(world.settings.get(sk::shootTypes), QStringList({"Wedding", "Boudoir"}));
    EXPECT_EQ(world.store.value(QStringLiteral("shootTypes")).toStringList(),
              QStringList({"Wedding", "Boudoir"}));
    EXPECT_TRUE(state.newTypeText.isEmpty());

    // A duplicate in another case, or a blank entry, adds nothing and keeps the typed text.
    for (const QString &typed : {QStringLiteral("boudoir "), QStringLiteral("   ")}) {
        state.newTypeText = typed;
        wizard::addShootType(view->context());
        EXPECT_EQ(world.settings.get(sk::shootTypes), QStringList({"Wedding", "Boudoir"}));
        EXPECT_EQ(state.newTypeText, typed);
    }
}

// With no parts, the lead says so, there are no move buttons, the preview is the date, and Next
// stores "{date}".
TEST(NameOrderPage, NoParts)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::nameOrder);
    EXPECT_EQ(view->titleText(), QStringLiteral("Build your folder name"));
    EXPECT_EQ(view->page()->findChild<QLabel *>(QStringLiteral("lead"))->text(),
              QStringLiteral("Nothing selected — folders will be named by the shoot date."));
    EXPECT_TRUE(view->page()->findChildren<QToolButton *>(QStringLiteral("moveUp")).isEmpty());
    EXPECT_EQ(view->page()->findChild<wizard::FolderNamePreview *>()->name(),
              QStringLiteral("2025-03-03"));
    shoot(*view, QStringLiteral("nameorder-no-parts"));
    shootEnd(*view, QStringLiteral("nameorder-no-parts"));
    WizardWorld::pressNext(*view);
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate), QStringLiteral("{date}"));
}

TEST(NameOrderPage, SeveralPartsMovedAndRemoved)
{
    NamingWorld world(booking(QStringLiteral("Sarah & James O'Brien - Wedding"),
                              QStringLiteral("sarah.obrien@example.com\n"
                                             "Venue: The Old Barn at Hollingbourne Manor, "
                                             "Kent, behind the main house")),
                      {});
    SetupWizardView &view = *world.view;
    auto &state = world.state();
    // The naming-info step splits the booking into items. Every item except Location is ticked,
    // item 3 is relabelled Venue, and notify() publishes the changes before Next builds the parts.
    WizardWorld::onStep(view, Step::namingInfo);
    for (BookingItem &i : state.bookingItems)
        i.enabled = i.label != QStringLiteral("Location");
    state.bookingItems[3].label = QStringLiteral("Venue");
    state.notify();
    WizardWorld::pressNext(view);
    ASSERT_EQ(state.step, Step::nameOrder);
    // The rows on screen (a removed row is hidden at once and deleted later).
    const auto rows = [&] {
        int shown = 0;
        for (QLabel *label : view.page()->findChildren<QLabel *>(QStringLiteral("partLabel")))
            shown += label->isVisible() ? 1 : 0;
        return shown;
    };
    ASSERT_EQ(state.nameParts.size(), 5);
    EXPECT_EQ(view.page()->findChild<QLabel *>(QStringLiteral("lead"))->text(),
              QStringLiteral("Put the pieces in the order you want them. Use the arrows."));
    // Default character exclusions apply to the name, and the parts are joined in order.
    EXPECT_EQ(view.page()->findChild<wizard::FolderNamePreview *>()->name(),
              QStringLiteral("Sarah James OBrien - Wedding - sarah.obrien@example.com - Venue: The "
                             "Old Barn at Hollingbourne Manor - 2025-03-10"));
    shoot(view, QStringLiteral("nameorder-parts"));
    shootEnd(view, QStringLiteral("nameorder-parts"));

    // The first row cannot go up, the last cannot go down.
    const auto ups = view.page()->findChildren<QToolButton *>(QStringLiteral("moveUp"));
    const auto downs = view.page()->findChildren<QToolButton *>(QStringLiteral("moveDown"));
    const auto removes = view.page()->findChildren<QToolButton *>(QStringLiteral("remove"));
    ASSERT_EQ(ups.size(), 5);
    EXPECT_FALSE(ups.first()->isEnabled());
    EXPECT_TRUE(downs.first()->isEnabled());
    EXPECT_FALSE(downs.last()->isEnabled());
    EXPECT_EQ(removes.first()->toolTip(), QStringLiteral("Remove from the folder name"));

    // Down on the first row: the same row widget moves, its number follows.
    QWidget *nameRow = ups.first()->parentWidget();
    downs.first()->click();
    QApplication::processEvents();
    EXPECT_EQ(tokens(state.nameParts).mid(0, 2), QStringList({"{type}", "{name}"}));
    EXPECT_EQ(nameRow->findChild<QLabel *>(QStringLiteral("position"))->text(),
              QStringLiteral("2"));
    EXPECT_TRUE(ups.first()->isEnabled());

    // Remove the e-mail (now third): its item is unticked.
    removes.at(2)->click();
    QApplication::processEvents();
    EXPECT_EQ(tokens(state.nameParts), QStringList({"{type}", "{name}", "{venue}", "{date}"}));
    EXPECT_EQ(rows(), 4);
    for (const BookingItem &i : state.bookingItems)
        if (i.label == QStringLiteral("Email")) {
            EXPECT_FALSE(i.enabled);
        }

    // Excluded words change the preview at once.
    world.settings.set(sk::excludedNameWords, QStringLiteral("Venue"));
    EXPECT_EQ(view.page()->findChild<wizard::FolderNamePreview *>()->name(),
              QStringLiteral("Wedding - Sarah James OBrien - : The Old Barn at Hollingbourne Manor "
                             "- 2025-03-10"));
    shoot(view, QStringLiteral("nameorder-moved"));
    shootEnd(view, QStringLiteral("nameorder-moved"));

    // Next writes the template in the current order, without the removed e-mail.
    WizardWorld::pressNext(view);
    EXPECT_EQ(world.settings.get(sk::folderNameTemplate),
              QStringLiteral("{type} - {name} - {venue} - {date}"));
}
