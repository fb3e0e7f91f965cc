// The card's rules as tables: which content a task state gets, and the texts of each content.

#include "ui/kit/Theme.h"
#include "ui/card/TaskCardContent.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace taskcard;

namespace {

// All times fall in May 2024 in the system time zone, so 4 May is a Saturday and the expected
// texts hold on any machine.
QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute), QTimeZone::systemTimeZone());
}

} // namespace

TEST(TaskCardContent, PicksTheContentByTheFirstRuleThatMatches)
{
    const TaskPhase failed = TaskPhase::failed(QStringLiteral("No matching files on this card"));
    struct Case {
        const char *name;
        SwitchState state;
        Content content;
    };
    // phase, event choices, collision prompt, auto-starting, started
    const QList<Case> cases = {
        {"idle", {TaskPhase::idle()}, Content::setUp},
        {"scanning", {TaskPhase::scanning()}, Content::setUp},
        {"ready", {TaskPhase::ready()}, Content::setUp},
        {"ready, starting by itself", {TaskPhase::ready(), false, false, true}, Content::progress},
        {"scanning, starting by itself", {TaskPhase::scanning(), false, false, true}, Content::progress},
        {"idle, starting by itself", {TaskPhase::idle(), false, false, true}, Content::setUp},
        {"copying", {TaskPhase::copying()}, Content::progress},
        {"finishing", {TaskPhase::finishing()}, Content::progress},
        {"reconnecting", {TaskPhase::reconnecting(2)}, Content::progress},
        {"failed before a copy", {failed}, Content::setUp},
        {"cancelled before a copy", {TaskPhase::cancelled()}, Content::setUp},
        {"failed after a copy started", {failed, false, false, false, true}, Content::progress},
        {"cancelled after a copy started", {TaskPhase::cancelled(), false, false, false, true},
         Content::progress},
        {"done", {TaskPhase::done(), false, false, false, true}, Content::summary},
        {"done wins over both prompts", {TaskPhase::done(), true, true, true, true}, Content::summary},
        {"booking choice (also when empty)", {TaskPhase::ready(), true}, Content::bookingChoice},
        {"booking choice before a collision", {TaskPhase::ready(), true, true}, Content::bookingChoice},
        {"collision prompt", {TaskPhase::ready(), false, true}, Content::collisionPrompt},
        {"collision prompt over a running copy", {TaskPhase::copying(), false, true},
         Content::collisionPrompt},
    };
    // The table gives the rules' precedence: done beats both prompts, a booking choice beats a
    // collision, and a collision beats even a running copy; starting by itself lifts ready and
    // scanning to progress but not idle; failed or cancelled stay in setUp unless a copy had
    // started.
    for (const Case &c : cases)
        EXPECT_EQ(contentFor(c.state), c.content) << c.name;

    // The set-up content shows its strip while scanning and after a failure or cancel, but not
    // when idle or ready.
    for (const auto &[phase, strip] : QList<std::pair<TaskPhase, bool>>{
             {TaskPhase::idle(), false},
             {TaskPhase::ready(), false},
             {TaskPhase::scanning(), true},
             {failed, true},
             {TaskPhase::cancelled(), true}})
        EXPECT_EQ(setUpShowsStrip(phase), strip) << phase.label().toStdString();
}

TEST(TaskCardContent, StatusLineTakesTheFirstRuleThatMatches)
{
    using Tone = StatusLine::Tone;
    struct Case {
        const char *name;
        TaskPhase phase;
        bool paused;
        std::optional<int> eta;
        QString detail;
        std::optional<QString> text;
        Tone tone = Tone::muted;
        QString icon = {};
    };
    // The first rule that matches wins: cancelled ignores pause, estimate and detail, pause beats
    // reconnecting, an estimate beats a detail (65 s reads "1m 05s left"), and copying with
    // neither gives no line at all.
    const QList<Case> cases = {
        {"cancelled", TaskPhase::cancelled(), true, 5, "x",
         QStringLiteral("Cancelled \u2014 everything already copied was verified and kept"), Tone::muted,
         "slash.circle"},
        {"failed", TaskPhase::failed("Disk full"), false, {}, {}, QStringLiteral("Disk full"), Tone::error,
         "exclamationmark.triangle.fill"},
        {"paused while reconnecting", TaskPhase::reconnecting(3), true, {}, {}, QStringLiteral("Paused"),
         Tone::orange, "pause.circle.fill"},
        {"reconnecting", TaskPhase::reconnecting(3), false, 9, {},
         QStringLiteral("Connection lost \u2014 reconnecting (try 3)"), Tone::orange, "wifi.exclamationmark"},
        {"finishing", TaskPhase::finishing(), false, 9, {}, QStringLiteral("Finishing up\u2026")},
        {"ready without detail", TaskPhase::ready(), false, {}, {}, QStringLiteral("Starting\u2026")},
        {"ready queued", TaskPhase::ready(), false, {}, "Queued \u2014 waiting for the other card to finish",
         QStringLiteral("Queued \u2014 waiting for the other card to finish")},
        {"copying with an estimate", TaskPhase::copying(), false, 65, "detail", QStringLiteral("1m 05s left")},
        {"copying with a detail", TaskPhase::copying(), false, {}, "Preparing", QStringLiteral("Preparing")},
        {"copying with nothing", TaskPhase::copying(), false, {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto line = statusLine(c.phase, c.paused, c.eta, c.detail);
        // Whether a line exists is compared first, so the case expecting no line skips the field
        // checks.
        ASSERT_EQ(line.has_value(), c.text.has_value()) << c.name;
        if (!line)
            continue;
        EXPECT_EQ(line->text, *c.text) << c.name;
        EXPECT_EQ(line->tone, c.tone) << c.name;
        EXPECT_EQ(line->icon, c.icon) << c.name;
    }
}

TEST(TaskCardContent, PhaseChipAndNumbers)
{
    // The second argument selects "folder" over "card" in the scanning chip.
    EXPECT_EQ(phaseChip(TaskPhase::scanning(), false)->text, QStringLiteral("Scanning card"));
    EXPECT_EQ(phaseChip(TaskPhase::scanning(), true)->text, QStringLiteral("Scanning folder"));
    EXPECT_EQ(phaseChip(TaskPhase::failed("No matching files on this card"), false)->text,
              QStringLiteral("Failed \u2014 No matching files on this card"));
    EXPECT_EQ(phaseChip(TaskPhase::failed("x"), false)->tint, theme::errorColor());
    EXPECT_EQ(phaseChip(TaskPhase::cancelled(), false)->text, QStringLiteral("Cancelled"));
    // A plain copying phase gets no chip.
    EXPECT_FALSE(phaseChip(TaskPhase::copying(), false));

    // percentOf truncates and clamps: 0.999 gives 99 rather than 100, 1.7 stops at 100, and both
    // -0.2 and NaN read as 0.
    for (const auto &[fraction, percent] : QList<std::pair<double, int>>{
             {0, 0}, {0.999, 99}, {1, 100}, {1.7, 100}, {-0.2, 0}, {std::nan(""), 0}})
        EXPECT_EQ(percentOf(fraction), percent) << fraction;
    // 1500 bytes is written as "2 KB", and a count of one still reads "1 files".
    EXPECT_EQ(filesText(1, 1500), QStringLiteral("1 files \u00b7 2 KB"));
}

TEST(TaskCardContent, CaptureTextMovesBothEndsAndWritesAnotherDayInFull)
{
    using W = FileCopier::CaptureWindow;
    // No capture window gives no text.
    EXPECT_FALSE(captureText(std::nullopt, 0));
    EXPECT_EQ(captureText(W{local(4, 14, 5), local(4, 16, 40)}, 0),
              QStringLiteral("Sat 4 May 14:05 \u2013 16:40"));
    // When the window crosses midnight, the end is written with its own day in full.
    EXPECT_EQ(captureText(W{local(4, 23, 10), local(5, 1, 20)}, 0),
              QStringLiteral("Sat 4 May 23:10 \u2013 Sun 5 May 01:20"));
    // The second argument shifts both ends: 86400 seconds moves Sat 4 May to Sun 5 May and leaves
    // the clock times as they were.
    EXPECT_EQ(captureText(W{local(4, 14, 5), local(4, 16, 40)}, 86400),
              QStringLiteral("Sun 5 May 14:05 \u2013 16:40"));
}

TEST(TaskCardContent, ElapsedTimeAndAverageSpeed)
{
    // Anything under a second, negative included, reads "1s"; from 60 s it reads minutes and
    // two-digit seconds, and from 3600 s hours and minutes, so 3725 s (1h 2m 5s) drops its 5
    // seconds.
    const QList<std::pair<qint64, QString>> cases = {
        {-3, "1s"}, {0, "1s"}, {1, "1s"}, {59, "59s"}, {60, "1m 00s"}, {187, "3m 07s"},
        {3599, "59m 59s"}, {3600, "1h 00m"}, {3725, "1h 02m"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(elapsedText(seconds), text) << seconds;

    const QDateTime start = local(4, 10, 0);
    EXPECT_FALSE(elapsedText(std::nullopt, start));
    EXPECT_FALSE(elapsedText(start, std::nullopt));
    // 42.9 seconds is truncated to "42s".
    EXPECT_EQ(elapsedText(start, start.addMSecs(42900)), QStringLiteral("42s"));
    // 3,000,000 bytes over 2 seconds is 1.5 MB/s, using decimal megabytes.
    EXPECT_EQ(averageSpeedText(start, start.addSecs(2), 3'000'000), QStringLiteral("1.5 MB/s"));
    EXPECT_FALSE(averageSpeedText(start, start.addSecs(2), 0)) << "nothing copied: no speed";
    EXPECT_FALSE(averageSpeedText(start, start, 100)) << "no time passed";
}

TEST(TaskCardContent, SummaryChipsInTheirOrder)
{
    // No mirror copies, names, failures, skipped files or re-timing gives no chips.
    EXPECT_TRUE(summaryChips(0, {}, {}, 0, false).isEmpty());
    EXPECT_EQ(summaryChips(1, {}, {}, 0, false).value(0).text, QStringLiteral("+1 mirror copy"));
    // The chips keep a fixed order: mirror count, the names joined into one chip, one chip for
    // each failure line, the already-there count, then re-timed.
    const QList<Chip> all = summaryChips(2, {"Archive", "Studio"}, {"A: failed", "B: failed"}, 3, true);
    QStringList texts;
    for (const Chip &chip : all)
        texts << chip.text;
    EXPECT_EQ(texts, QStringList({"+2 mirror copies", "Archive, Studio", "A: failed", "B: failed",
                                  "3 already there", "re-timed"}));
    // The third chip is the first failure line, and it carries this icon.
    EXPECT_EQ(all[2].icon, QStringLiteral("icloud.slash.fill"));
}

TEST(TaskCardContent, EraseSectionFollowsTheFormatStateAndTheGuard)
{
    using K = EraseSection::Kind;
    const std::optional<QString> none;
    const std::optional<QString> refused = QStringLiteral("the card in the reader is not the card that was copied");
    struct Case {
        const char *name;
        bool card, failedFiles, source, present;
        std::optional<QString> state;
        std::optional<QString> refusal;
        K kind;
        QString text;
    };
    // No section for a folder source, for failed files, without a source or once the card is gone;
    // no state or an unknown one offers the erase; a refusal only shows when no state is set,
    // since "done" beats it; "failed: " is stripped from the reason.
    const QList<Case> cases = {
        {"folder source", false, false, true, true, none, none, K::none, {}},
        {"failed files", true, true, true, true, none, none, K::none, {}},
        {"no source", true, false, false, true, none, none, K::none, {}},
        {"card ejected", true, false, true, false, none, none, K::none, {}},
        {"offered", true, false, true, true, none, none, K::offer, {}},
        {"unexpected state offers", true, false, true, true, QStringLiteral("weird"), none, K::offer, {}},
        {"the guard refuses", true, false, true, true, none, refused, K::refused,
         QStringLiteral("Can't erase this card \u2014 ") + *refused},
        {"formatting", true, false, true, true, QStringLiteral("formatting"), none, K::formatting,
         QStringLiteral("Erasing card\u2026")},
        {"done", true, false, true, true, QStringLiteral("done"), refused, K::done, QStringLiteral("Card erased")},
        {"failed", true, false, true, true, QStringLiteral("failed: diskutil error"), none, K::failed,
         QStringLiteral("Erase failed \u2014 diskutil error")},
    };
    for (const Case &c : cases) {
        const EraseSection section = eraseSection(c.card, c.failedFiles, c.source, c.present, c.state, c.refusal);
        EXPECT_EQ(section.kind, c.kind) << c.name;
        EXPECT_EQ(section.text, c.text) << c.name;
    }
    // Without a destination URL the text falls back to "the destination"; with one, its last path
    // part is quoted, as the check for Wedding shows.
    EXPECT_EQ(eraseConfirmationText(12, std::nullopt),
              QStringLiteral("Every photo and file on the card will be permanently deleted. This copy was "
                             "verified \u2014 12 files are safe in \u201cthe destination\u201d. This cannot be "
                             "undone."));
    EXPECT_TRUE(eraseConfirmationText(3, QUrl::fromLocalFile("/x/Wedding")).contains("\u201cWedding\u201d"));
}

TEST(TaskCardContent, BookingTextsAndPrompts)
{
    ShootEvent timed{"Smith wedding", std::nullopt, local(4, 22, 0), local(5, 1, 0), "Work", false, std::nullopt};
    // Unlike captureText, an event that crosses midnight writes its end as a time only.
    EXPECT_EQ(eventTimeRange(timed), QStringLiteral("Sat 4 May 22:00 \u2013 01:00 \u00b7 Work"));
    ShootEvent allDay{"Fair", std::nullopt, local(4, 0, 0), local(5, 0, 0), "Home", true, std::nullopt};
    EXPECT_EQ(eventTimeRange(allDay), QStringLiteral("Sat 4 May \u00b7 All day \u00b7 Home"));

    // Without a URL the pill reads "This card"; with one it shows the URL's last path part, and a
    // capture text is added after "shot".
    EXPECT_EQ(cardPillText(std::nullopt, 3, std::nullopt), QStringLiteral("This card \u00b7 3 files"));
    EXPECT_EQ(cardPillText(QUrl::fromLocalFile("/media/EOS_DIGITAL"), 3, QStringLiteral("Sat 4 May 14:05 \u2013 16:40")),
              QStringLiteral("EOS_DIGITAL \u00b7 3 files \u00b7 shot Sat 4 May 14:05 \u2013 16:40"));
    EXPECT_EQ(bookingsTitle(0), QStringLiteral("0 bookings around this shoot"));
    EXPECT_EQ(collisionTitle("Shoot"), QStringLiteral("\u201cShoot\u201d already exists"));
    EXPECT_EQ(keepSeparateLabel("Shoot 2"), QStringLiteral("Create \u201cShoot 2\u201d"));
}
