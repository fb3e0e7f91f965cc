#pragma once

// The steps' pages and the operations one step performs for the shell or for another step. Each
// page builds its own leading-aligned column (pageColumn) with its step's spacing and follows the
// wizard state and the settings while it is on screen; the shell builds a fresh page each time
// its step comes on screen, so a page's start-up work runs then, and deletes it when the step is
// left (late answers aimed at it are dropped with it).

#include "ui/wizard/SetupWizardServices.h"

class QWidget;

namespace wizard {

QWidget *makePresetChoicePage(WizardContext &context);    // "Your presets"
QWidget *makeWelcomePage(WizardContext &context);         // "Welcome"
QWidget *makeCalendarSourcePage(WizardContext &context);  // "Your calendar"
QWidget *makeBookingPreviewPage(WizardContext &context);  // "Your next booking"
QWidget *makeNotAShootPage(WizardContext &context);       // "Not every booking is a shoot"
QWidget *makeBookingBreakdownPage(WizardContext &context); // "Spotted in this booking"
QWidget *makeNameOrderPage(WizardContext &context);       // "Build your folder name"
QWidget *makeNamingPage(WizardContext &context);          // "AI naming engine"
QWidget *makeDestinationPage(WizardContext &context);     // "Where do your files go?"
QWidget *makeFileTypesPage(WizardContext &context);       // "What gets copied?"
QWidget *makeCopyingPage(WizardContext &context);         // "Rename your files"
QWidget *makeAfterCopyPage(WizardContext &context);       // "After each copy"
QWidget *makeSavePresetPage(WizardContext &context);      // "Save as a preset"

// Calendar source: presets the calendar page from the settings and clears the candidates, their
// index, the booking items, the name parts and the naming demonstration.
void seedCalendarState(WizardContext &context);
// Writes the calendar choice and the feed typed on the calendar page into the settings.
void applyCalendarChoice(WizardContext &context);
// The calendar page's skip: clears the calendar choice and settings, pushes the current step and
// goes to the destination step.
void skipCalendar(WizardContext &context);

// Booking breakdown: the folder name the ticked booking items make (also the shoot-folder example
// of the copying step's file-name example).
QString bookingNamePreview(const WizardContext &context);

// Name order: rebuilds the name parts from the ticked booking items and writes the naming
// settings (run when leaving the booking breakdown).
void buildNameParts(WizardContext &context);
// Adds the typed shoot type (newTypeText) to the shoot types.
void addShootType(WizardContext &context);

// Save: stores the live settings as the preset named by the trimmed preset name, lets waiting
// tasks take the default destination and dismisses the sheet. False (with the sheet left open and
// the user told) when the preset could not be stored.
bool saveAndFinish(WizardContext &context);

} // namespace wizard
