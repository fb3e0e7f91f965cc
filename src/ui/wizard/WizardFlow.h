#pragma once

// The shell's step machine: the first step, Back, the Next button's label and rule, and what
// Next does on each step.

#include "ui/wizard/SetupWizardServices.h"
#include "ui/wizard/WizardState.h"

namespace wizard {

// When presets exist and nothing has happened yet, start on "Your presets" instead of "Welcome".
void chooseStartingStep(WizardContext &context);
// Returns to the step Next (or the skip) was pressed on; nothing with an empty history.
void goBack(WizardContext &context);
// "Save & Finish" on the last step, "Yes, that's a booking" while a booking is shown, else
// "Continue".
QString nextButtonTitle(const WizardContext &context);
bool canAdvance(const WizardContext &context);
// Next. Returns false only when the last step's save could not be stored.
bool advance(WizardContext &context);

} // namespace wizard
