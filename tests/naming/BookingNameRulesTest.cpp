/*
 * Checks the static text rules NamingService uses to turn a calendar booking into filename parts.
 * These rules split titles and notes into segments, strip possessives and shoot words from a part,
 * and find a client name beside contact details. They also read a bracketed shoot type and choose
 * a naming field's value from the kind of its example. Two local builders make bookings and naming
 * fields with only the members each case needs, leaving the rest at their defaults.
 */
#include "naming/NamingService.h"

#include <gtest/gtest.h>

namespace {

ShootEvent titledBooking(const QString &title, std::optional<QString> notes = std::nullopt,
                   std::optional<QString> location = std::nullopt)
{
    ShootEvent event;
    event.title = title;
    event.notes = std::move(notes);
    event.location = std::move(location);
    return event;
}

// The label is fixed; only the example, the optional source name and the optional segment index
// vary between cases, and together they steer which rule fieldValue applies.
NamingField field(const QString &example, std::optional<QString> source = std::nullopt,
                  std::optional<qint64> segmentIndex = std::nullopt)
{
    NamingField f;
    f.label = QStringLiteral("Detail");
    f.example = example;
    f.source = std::move(source);
    f.segmentIndex = segmentIndex;
    return f;
}

} // namespace

TEST(BookingNameRules, CutsTitlesIntoSegments)
{
    // Titles split on hyphens, en and em dashes, colons, semicolons, pipes, slashes, backslashes,
    // brackets and braces, and each piece is trimmed. Single-character pieces such as A, B or 1
    // are dropped, which is why "A: B" gives nothing.
    const struct {
        QString title;
        QStringList expected;
    } cases[] = {
        {"Smith - Wedding (Studio A)", {"Smith", "Wedding", "Studio A"}},
        {"A: B", {}},
        {"Jones \u2013 Newborn", {"Jones", "Newborn"}},
        {"Lee\u2014Family;Park|x\\Studio{1}", {"Lee", "Family", "Park", "Studio"}},
        {"\tTabbed\t/ spaced ", {"Tabbed", "spaced"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::titleParts(c.title), c.expected) << c.title.toStdString();
}

TEST(BookingNameRules, CutsNotesIntoSegments)
{
    // Notes split by line, with leading bullet marks such as a hyphen or middle dot stripped, and
    // commas and brackets split further. A hyphen or dash inside a line does not split it, unlike
    // in titles.
    const struct {
        std::optional<QString> notes;
        QStringList expected;
    } cases[] = {
        {std::nullopt, {}},
        {"Client: Jane Doe", {"Client: Jane Doe"}},
        {"- Room 4\n\u00B7 Second line\r\nthird, fourth (fifth)",
         {"Room 4", "Second line", "third", "fourth", "fifth"}},
        {"Smith-Jones \u2013 one line", {"Smith-Jones \u2013 one line"}},
        {"x\n\ny", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::notesParts(c.notes), c.expected)
            << c.notes.value_or("(none)").toStdString();
}

TEST(BookingNameRules, CleansNameParts)
{
    // Possessive endings (straight or curly, even repeated) and words such as Photoshoot, Booking
    // and Session are removed, as is any listed shoot type. Removal works on raw text, so a shoot
    // type that is a prefix of a word takes those letters out of it. Quotes are dropped and colons
    // and slashes become hyphens; an empty shoot type changes nothing.
    const struct {
        QString part;
        QStringList shootTypes;
        QString expected;
    } cases[] = {
        {"Sarah's Photoshoot", {}, "Sarah"},
        {"Smith Wedding Booking", {"Wedding"}, "Smith"},
        {"Booking", {}, ""},
        {"Petra Jones", {"Pet"}, "ra Jones"},
        {"- Jones\u2019s Session:", {}, "Jones"},
        {"Kim's's", {}, "Kim"},
        {"Client: \"Acme\" / Day", {}, "Client- Acme - Day"},
        {"Photo Shoot", {""}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::cleanNamePart(c.part, c.shootTypes), c.expected)
            << c.part.toStdString();
}

TEST(BookingNameRules, ReadsTheClientFromContactDetails)
{
    // The expected name is the text before a bracket on a line that also carries a phone number or
    // e-mail address, title-cased. A too-short name, non-name text such as a room number, or a
    // line without contact details gives nothing, and a later line can supply the name when an
    // earlier one fails.
    const struct {
        std::optional<QString> notes;
        std::optional<QString> expected;
    } cases[] = {
        {"Client: JANE DOE (07700 900123)", "Jane Doe"},
        {"mary o'neil (mary@example.com)", "Mary O'neil"},
        {"Room 4 (07700 900123)", std::nullopt},
        {"Jo (07700 900123)", std::nullopt},
        {"Anna (ext 12)", std::nullopt},
        {"Anna Lee (see below) mail anna@example.com", "Anna Lee"},
        {"no brackets here\n  Bo McKay (01234 56789)  ", "Bo McKay"},
        {"Jo (0123456)\nSecond Try (0123456)", "Second Try"},
        {std::nullopt, std::nullopt},
        {"(07700 900123)", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::contactName(c.notes), c.expected)
            << c.notes.value_or("(none)").toStdString();
}

TEST(BookingNameRules, ReadsABracketedShootType)
{
    // The shoot type must be the last thing in the title apart from trailing spaces. It is trimmed
    // and must be longer than one character, hold no slash and stay short; otherwise nothing is
    // returned.
    const struct {
        QString title;
        std::optional<QString> expected;
    } cases[] = {
        {"Jones (Family Portrait)", "Family Portrait"},
        {"Jones ( Newborn )  ", "Newborn"},
        {"Jones (A)", std::nullopt},
        {"Jones (Wedding) 2pm", std::nullopt},
        {"Jones (Mum/Dad)", std::nullopt},
        {"Jones (   )", std::nullopt},
        {"Jones (an extremely long bracketed text)", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::bracketedShootType(c.title), c.expected) << c.title.toStdString();
}

TEST(BookingNameRules, PicksNamingFieldValuesByTheKindOfExample)
{
    // One booking carries labelled, e-mail and phone lines plus a location and trailing initials;
    // the other has only a plain title and two note lines. This lets each example kind be tried
    // both where a match exists and where it does not.
    const ShootEvent withCodes = titledBooking("Smith Wedding - JB",
                                         "room: Studio 2\nmail: a@b.example\n"
                                         "Tel 07700 900123",
                                         "Old Mill");
    const ShootEvent plain = titledBooking("Smith Wedding", "Notes one\nNotes two");
    // The example's shape chooses the rule before the source and index do. An e-mail example with
    // no e-mail in the booking gives nothing even though notes segment 0 exists, whereas a
    // labelled example with no matching label falls back to the index. Out-of-range and negative
    // indexes give nothing.
    const struct {
        const char *why;
        NamingField field;
        ShootEvent event;
        std::optional<QString> expected;
    } cases[] = {
        {"initials", field("JB"), withCodes, "JB"},
        {"labelled text", field("Room: STUDIO"), withCodes, "room: Studio 2"},
        {"e-mail", field("x@y.example"), withCodes, "mail: a@b.example"},
        {"e-mail missing beats the segment index", field("x@y.example", "notes", 0), plain,
         std::nullopt},
        {"phone", field("0123 456789"), withCodes, "Tel 07700 900123"},
        {"location", field("Barn", "location"), withCodes, "Old Mill"},
        {"location absent", field("Barn", "location"), plain, std::nullopt},
        {"label missing falls to the index", field("Venue: X", "notes", 1), plain, "Notes two"},
        {"title index", field("Smith", "title", 0), plain, "Smith Wedding"},
        {"index past the end", field("Smith", "title", 5), plain, std::nullopt},
        {"negative index", field("Smith", "notes", -1), plain, std::nullopt},
        {"nothing to go by", field("Smith"), plain, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::fieldValue(c.field, c.event), c.expected) << c.why;
}

TEST(BookingNameRules, TellsPhoneNumbersAndTitleCasesNames)
{
    // A phone number needs enough digits with only number-like characters around them: six digits
    // alone, or digits mixed with words, are rejected.
    EXPECT_TRUE(looksLikePhoneNumber(QStringLiteral("07700 900123")));
    EXPECT_FALSE(looksLikePhoneNumber(QStringLiteral("Room 1234567 A")));
    EXPECT_FALSE(looksLikePhoneNumber(QStringLiteral("123456")));
    EXPECT_FALSE(looksLikePhoneNumber(QString()));

    // Title casing trims the ends, collapses runs of spaces, lower-cases each word after its first
    // letter while keeping the inner capital after a Mc prefix, and upper-cases accented initials.
    EXPECT_EQ(titleCaseName(QStringLiteral("  JANE   doe McKay ")),
              QStringLiteral("Jane Doe McKay"));
    EXPECT_EQ(titleCaseName(QStringLiteral("\u00E9lodie")), QStringLiteral("\u00C9lodie"));
}
