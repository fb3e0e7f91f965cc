/*
 * Maps each PresetPane to its title and to a newly built pane widget over the given settings. Only
 * the calendar and after-copy panes take a service, the calendar and lightroom members of
 * services.
 */
#include "ui/settings/PresetPanes.h"

#include "ui/settings/AfterCopySettings.h"
#include "ui/settings/CalendarSettings.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/FileTypeSettings.h"
#include "ui/settings/NamingSettings.h"

// afterCopy breaks out to the return after the switch, which also covers any value outside the
// enumeration; makePresetPane has the same shape.
QString presetPaneTitle(PresetPane pane)
{
    switch (pane) {
    case PresetPane::copying:
        return QStringLiteral("Copying");
    case PresetPane::files:
        return QStringLiteral("Files");
    case PresetPane::naming:
        return QStringLiteral("Naming");
    case PresetPane::calendars:
        return QStringLiteral("Calendars");
    case PresetPane::afterCopy:
        break;
    }
    return QStringLiteral("After Copy");
}

// Each call returns a new widget, owned by parent when one is given; without a parent the caller
// must delete it.
QWidget *makePresetPane(PresetPane pane, AppSettings &settings, const SettingsServices &services,
                        QWidget *parent)
{
    switch (pane) {
    case PresetPane::copying:
        return new CopyingSettings(settings, parent);
    case PresetPane::files:
        return new FileTypeSettings(settings, parent);
    case PresetPane::naming:
        return new NamingSettings(settings, parent);
    case PresetPane::calendars:
        return new CalendarSettings(settings, services.calendar, parent);
    case PresetPane::afterCopy:
        break;
    }
    return new AfterCopySettings(settings, services.lightroom, parent);
}
