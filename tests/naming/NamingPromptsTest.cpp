/*
 * Pins the text helpers behind the naming prompt: how a model reply is split on " || " into a
 * name, an optional shoot type and lowercase-keyed details, which raw replies are accepted, and
 * the exact user and system prompts built from bookings, studio settings and past corrections.
 * Each test compares whole outputs, so any wording change in the prompt builders must be mirrored
 * in the expected strings here. Helpers build bookings at fixed times on one day and numbered
 * correction examples.
 */
#include "naming/NamingService.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Parsed = NamingPrompts::ParsedReply;

// Shared shoot-type list for the parse cases that need only one listed type.
const QStringList weddingOnly{QStringLiteral("Wedding")};

// Every timestamp sits on one fixed day, so prompt lines can be compared as literal text.
QDateTime dayAt(int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 15), QTime(hour, minute));
}

// A 10:00 to 11:30 booking on the Work calendar; only the title varies between bookings.
ShootEvent promptBooking(const QString &title)
{
    ShootEvent event;
    event.title = title;
    event.calendarName = QStringLiteral("Work");
    event.start = dayAt(10);
    event.end = dayAt(11, 30);
    return event;
}

// Correction i maps "Title i" to "Name i", so the system prompt test can tell which of twenty
// survive.
NamingExample example(int i)
{
    NamingExample e;
    e.eventTitle = QStringLiteral("Title %1").arg(i);
    e.name = QStringLiteral("Name %1").arg(i);
    return e;
}

// The system prompt with no optional block; SystemPromptAddsOnlyTheBlocksThatHaveContent also pins
// its length, so an edit here must update that count.
const QString basePrompt = QStringLiteral(
    "You help a professional photographer name the folder for a card of photos they are "
    "importing.\nGiven the shoot time and their calendar events, reply with ONLY the folder "
    "name \u2014 nothing else.\nThe folder name should be the client's name or the event name, "
    "e.g. \"Sarah & James Wedding\" or \"Bloggs Family Portraits\". Prefer the event that best "
    "overlaps the shoot time. Keep it under 50 characters. Do not include dates, quotes, "
    "slashes or colons.");

} // namespace

TEST(NamingPrompts, ParsesRepliesIntoNameTypeAndDetails)
{
    // Each row pins one rule: a type segment is matched ignoring case and reported in the listed
    // spelling, even inside a longer segment; the first segment naming any listed type wins, not
    // the first type in the list; detail keys are lowercased and trimmed around '=', a later
    // duplicate wins, and an empty key or value is dropped; with no listed types a type-like
    // segment is discarded. The last row shows cleaning: leading dots dropped, slashes and colons
    // turned into hyphens, quotes removed.
    const struct {
        QString reply;
        QStringList shootTypes;
        Parsed expected;
    } cases[] = {
        {"Sarah & James || Wedding || Room=STUDIO",
         weddingOnly,
         {"Sarah & James", "Wedding", {{"room", "STUDIO"}}}},
        {"Smith Family || wedding", weddingOnly, {"Smith Family", "Wedding", {}}},
        {"Smith || Big Wedding Day", weddingOnly, {"Smith", "Wedding", {}}},
        {"Smith || Portrait", weddingOnly, {"Smith", std::nullopt, {}}},
        {"Smith || Room = Studio 2", weddingOnly, {"Smith", std::nullopt, {{"room", "Studio 2"}}}},
        {"Smith || =x || Room=", weddingOnly, {"Smith", std::nullopt, {}}},
        {"Smith || Portrait || wedding || Pet", {"Pet", "Wedding"}, {"Smith", "Wedding", {}}},
        {"Smith || Wedding || Pet", {"Pet", "Wedding"}, {"Smith", "Wedding", {}}},
        {"Smith || Wedding", {}, {"Smith", std::nullopt, {}}},
        {"Smith || A=1 || a=2", {}, {"Smith", std::nullopt, {{"a", "2"}}}},
        {"Smith", weddingOnly, {"Smith", std::nullopt, {}}},
        {" ../Smith: \"x\" || Room=../../up",
         {},
         {"-Smith- x", std::nullopt, {{"room", "-..-up"}}}},
    };
    // Streaming the reply names the failing row, since the rows have no labels.
    for (const auto &c : cases)
        EXPECT_EQ(NamingPrompts::parseReply(c.reply, c.shootTypes), c.expected)
            << c.reply.toStdString();
}

TEST(NamingPrompts, AcceptsOnlyRepliesWithANameBeforeTheFirstSeparator)
{
    // A reply with a name before the first separator comes back unchanged.
    EXPECT_EQ(NamingPrompts::checkedReply(QStringLiteral("Smith || Wedding")),
              QStringLiteral("Smith || Wedding"));
    // Rejected: nothing before the separator, only whitespace, a name of dots alone, and a null
    // string; each yields an empty optional.
    for (const QString &reply : {QStringLiteral("|| Wedding"), QStringLiteral("  \n"),
                                 QStringLiteral("... || Smith"), QString()})
        EXPECT_FALSE(NamingPrompts::checkedReply(reply)) << reply.toStdString();
}

TEST(NamingPrompts, UserPromptListsTheFirstTwelveBookingsWithShortNotes)
{
    QList<ShootEvent> events;
    // Fifteen bookings, so the cap of twelve listed events shows.
    for (int i = 1; i <= 15; ++i)
        events.append(promptBooking(QStringLiteral("Booking %1").arg(i)));
    // The first booking gets a location and 300-character notes; its line shows the location and
    // cuts the notes to 200 characters.
    events[0].location = QStringLiteral("Old Mill");
    events[0].notes = QStringLiteral("n").repeated(300);
    // The second has neither, so its line ends after the bracketed calendar and time range, with
    // no empty labels.
    events[1].location = QString();
    events[1].notes = QString();

    const QString prompt = NamingPrompts::userPrompt(events, {dayAt(10, 5), dayAt(11)});
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    // Two header lines, then one line per listed booking: 12 of the 15.
    ASSERT_EQ(lines.size(), 2 + 12);
    EXPECT_EQ(lines.at(0), QStringLiteral("The photos on this memory card were taken between "
                                          "Fri 15 Mar 10:05 and Fri 15 Mar 11:00."));
    EXPECT_EQ(lines.at(1), QStringLiteral("Calendar events around that time:"));
    EXPECT_EQ(lines.at(2), QStringLiteral("- \"Booking 1\" (Work, Fri 15 Mar 10:00\u2013Fri 15 Mar "
                                          "11:30) location: Old Mill notes: ") +
                               QStringLiteral("n").repeated(200));
    EXPECT_EQ(lines.at(3),
              QStringLiteral("- \"Booking 2\" (Work, Fri 15 Mar 10:00\u2013Fri 15 Mar 11:30)"));
    // Bookings are listed in input order, so the last line is the twelfth.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("- \"Booking 12\"")));
}

TEST(NamingPrompts, SystemPromptAddsOnlyTheBlocksThatHaveContent)
{
    // A whitespace-only conventions text and empty lists add no block, leaving the base prompt
    // alone.
    EXPECT_EQ(NamingPrompts::systemPrompt({}, QStringLiteral("  \n "), {}, {}, QString()),
              basePrompt);
    EXPECT_EQ(basePrompt.size(), 441);

    NamingField room;
    room.label = QStringLiteral("Room");
    // A 100-character example, which the prompt cuts to 80.
    room.example = QStringLiteral("r").repeated(100);
    QList<NamingExample> corrections;
    // Twenty corrections, more than the prompt keeps.
    for (int i = 1; i <= 20; ++i)
        corrections.append(example(i));

    const QString prompt =
        NamingPrompts::systemPrompt({QStringLiteral("Wedding"), QStringLiteral("Portrait")},
                                    QStringLiteral("\n Surname first\nNo initials \n"), corrections,
                                    {room}, QStringLiteral("JB, KW"));
    // Blocks follow in a fixed order: shoot types, detail fields, conventions, excluded initials,
    // then corrections.
    QString expected = basePrompt;
    expected += QStringLiteral(
        "\nThe photographer's shoot types are: Wedding, Portrait. If the booking clearly matches "
        "one of these types, append \" || \" followed by that exact type, e.g. \"Sarah & James || "
        "Wedding\". If none match, append nothing.");
    expected += QStringLiteral("\nAlso pull out these details when the matching event contains "
                               "them, appending each as \" || <Label>=<value>\" (e.g. \"Sarah & "
                               "James || Wedding || Room=STUDIO\"). Skip any you can't find:\n"
                               "- Room: seen in entries like \"") +
                QStringLiteral("r").repeated(80) + QStringLiteral("\"");
    // The conventions text is trimmed at both ends but keeps its inner line break.
    expected += QStringLiteral(
        "\nThis studio's conventions (follow them exactly): Surname first\nNo initials");
    expected += QStringLiteral("\nNever include these in the folder name \u2014 they are "
                               "photographer/staff initials, not part of the client's name: JB, "
                               "KW.");
    expected += QStringLiteral("\nThe photographer has corrected past suggestions. Learn the "
                               "pattern from how their calendar entries map to folder names:");
    // Only the last twelve corrections, 9 to 20, appear, oldest first.
    for (int i = 9; i <= 20; ++i)
        expected += QStringLiteral("\n- \"Title %1\" \u2192 \"Name %1\"").arg(i);
    EXPECT_EQ(prompt, expected);
}
