// The texts and initial states the settings panes build from the live settings.
#include "PresetsFixture.h"

#include "model/SettingsSummaries.h"
#include "ui/presets/PaneInitialStates.h"

using namespace presetstest;

// The summary leaves out zero parts, so all zeros give an empty string. Units are singular only
// for 1 and -1, and parts are joined with ", ". Each part keeps its own sign, without netting
// against the others: {1, 0, -30} gives "1 day, -30 minutes", not a total in minutes.
TEST(PaneSummaries, TimeShiftSummary)
{
    const struct {
        qint64 days, hours, minutes;
        const char *text;
    } cases[] = {
        {0, 0, 0, ""},
        {0, 0, 1, "1 minute"},
        {0, 0, -1, "-1 minute"},
        {0, 0, -2, "-2 minutes"},
        {1, 0, -30, "1 day, -30 minutes"},
        {0, -1, 0, "-1 hour"},
        {2, 3, 1, "2 days, 3 hours, 1 minute"},
        {-365, 23, 59, "-365 days, 23 hours, 59 minutes"},
    };
    // One world is reused for every case, and each case sets all three keys, so nothing carries
    // over from the previous case.
    PresetWorld world;
    for (const auto &c : cases) {
        world.settings.set(sk::timeShiftDays, c.days);
        world.settings.set(sk::timeShiftHours, c.hours);
        world.settings.set(sk::timeShiftMinutes, c.minutes);
        EXPECT_EQ(settingssummaries::timeShiftSummary(world.settings), QString::fromUtf8(c.text));
    }
}

TEST(PaneSummaries, NamingFieldTokenSummary)
{
    PresetWorld world;
    // No naming fields give an empty summary, not just the trailing text.
    EXPECT_EQ(settingssummaries::namingFieldTokenSummary(world.settings), QString());
    const auto field = [](const char *label) {
        NamingField f;
        f.label = QString::fromUtf8(label);
        return f;
    };
    world.settings.set(sk::namingFields, {field("Venue"), field("Second Shooter")});
    // Each label is lowercased and wrapped in braces, the labels are joined with " / ", and the
    // result is put between ", " and the fixed trailing text.
    EXPECT_EQ(settingssummaries::namingFieldTokenSummary(world.settings),
              QStringLiteral(", {venue} / {second shooter} = your custom details"));
    world.settings.set(sk::namingFields, {field("venue"), field("ÉQUIPE İ")});
    EXPECT_EQ(settingssummaries::namingFieldTokenSummary(world.settings),
              QString::fromUtf8(", {venue} / {équipe i̇} = your custom details"));
}

TEST(PaneSummaries, InitialStates)
{
    const FileTypeSettingsInitialState files = fileTypeSettingsInitialState();
    EXPECT_TRUE(files.newExtension.isEmpty());
    // The column count stays 1 for widths up to 155, becomes 2 at 156 and reaches 6 at 500.
    EXPECT_EQ(files.columnCount(0), 1);
    EXPECT_EQ(files.columnCount(74), 1);
    EXPECT_EQ(files.columnCount(155), 1);
    EXPECT_EQ(files.columnCount(156), 2);
    EXPECT_EQ(files.columnCount(500), 6);

    using Status = CalendarService::AuthorizationStatus;
    // Only fullAccess counts as granted; every other status, writeOnly included, counts as not
    // granted.
    EXPECT_TRUE(calendarAccessGranted(Status::fullAccess));
    for (Status status : {Status::notDetermined, Status::restricted, Status::denied, Status::writeOnly})
        EXPECT_FALSE(calendarAccessGranted(status));

    QTemporaryDir store;
    CalendarService::Options options;
    // storeRoot names a path inside the temporary folder that is never created.
    options.storeRoot = store.filePath(QStringLiteral("absent"));
    const CalendarSettingsInitialState calendars =
        calendarSettingsInitialState(CalendarService(options));
    EXPECT_TRUE(calendars.newFeedName.isEmpty());
    EXPECT_TRUE(calendars.newFeedURL.isEmpty());
    EXPECT_TRUE(calendars.newExcludeWord.isEmpty());
    // Compared with what a second service on the same options reports, rather than with a fixed
    // value.
    EXPECT_EQ(calendars.accessGranted,
              calendarAccessGranted(CalendarService(options).authorizationStatus()));
}
