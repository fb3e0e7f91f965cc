#pragma once

// How the preset editor's Files and Calendars panes start each time their tab is selected. The
// panes themselves belong to the settings window; they build from these.

#include "naming/CalendarService.h"

#include <QString>

// FileTypeSettings: an empty field for a new extension, and an adaptive grid of extensions (as
// many columns as fit, each at least 74 wide, 8 apart).
struct FileTypeSettingsInitialState {
    QString newExtension;
    int minimumColumnWidth = 74;
    int columnSpacing = 8;

    // How many columns fit in `availableWidth` (at least one).
    int columnCount(int availableWidth) const;
};
FileTypeSettingsInitialState fileTypeSettingsInitialState();

// CalendarSettings: empty entry fields, and whether the local calendar store is open to us, read
// once when the pane is built.
struct CalendarSettingsInitialState {
    QString newFeedName;
    QString newFeedURL;
    QString newExcludeWord;
    bool accessGranted = false;
};
// Only full access counts as granted; write-only and undecided do not.
bool calendarAccessGranted(CalendarService::AuthorizationStatus status);
// Asks the application's one calendar service (made on first use).
CalendarSettingsInitialState calendarSettingsInitialState();
CalendarSettingsInitialState calendarSettingsInitialState(const CalendarService &calendars);
