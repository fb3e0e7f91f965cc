#pragma once

// The step that lists the words marking diary entries that are not shoots.

class QWidget;
class QString;

namespace wizard {

struct WizardContext;

// Adds the typed word (newExcludeWord), trimmed and lower-cased, to the non-shoot words unless it
// is blank or already listed in any letter case; the field is emptied either way.
void addExcludeWord(WizardContext &context);

// One word of a chip list: the word and a button that removes it, on a faint accent capsule.
QWidget *wordChip(const QString &word, const QString &removeHelp, QWidget *parent = nullptr);

} // namespace wizard
