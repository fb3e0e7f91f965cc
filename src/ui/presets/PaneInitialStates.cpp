#include "ui/presets/PaneInitialStates.h"

#include <algorithm>

int FileTypeSettingsInitialState::columnCount(int availableWidth) const
{
    return std::max(1, (availableWidth + columnSpacing) / (minimumColumnWidth + columnSpacing));
}

FileTypeSettingsInitialState fileTypeSettingsInitialState()
{
    return {};
}

bool calendarAccessGranted(CalendarService::AuthorizationStatus status)
{
    return status == CalendarService::AuthorizationStatus::fullAccess;
}

CalendarSettingsInitialState calendarSettingsInitialState()
{
    return calendarSettingsInitialState(CalendarService::shared());
}

CalendarSettingsInitialState calendarSettingsInitialState(const CalendarService &calendars)
{
    CalendarSettingsInitialState state;
    state.accessGranted = calendarAccessGranted(calendars.authorizationStatus());
    return state;
}
