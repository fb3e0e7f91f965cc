#pragma once

// The step that lists the words marking diary entries that are not shoots.

namespace wizard {

struct WizardContext;

// Adds the typed word (newExcludeWord), trimmed and lower-cased, to the non-shoot words unless it
// is blank or already listed in any letter case; the field is emptied either way.
void addExcludeWord(WizardContext &context);

} // namespace wizard
