#pragma once

// The copying step's choices and its file-name example: which rename card is marked, what each
// card does, and the example name a pattern gives for the booking the wizard is working with.

#include "ui/wizard/SetupWizardServices.h"

#include <QList>
#include <QString>

#include <optional>

namespace wizard {

// One offered way of naming copied files; no pattern keeps the cameras' names. The label is the
// entry's identity.
struct RenameChoice {
    QString label;
    std::optional<QString> pattern;
};

// The five offered entries in the order the page shows them.
const QList<RenameChoice> &renameChoices();

// What the example name is made of.
struct RenameExampleValues {
    QString clientName; // the booking's client, or the sample couple
    QString folder;     // the shoot folder the booking makes
    QString shotDate;   // the booking's day, or today
    QString today;
};

RenameExampleValues renameExampleValues(const WizardContext &context);

// The example name for a pattern: every token replaced literally, in a fixed order, and ".NEF"
// appended; nothing else is cleaned, so the user sees what they typed. No pattern: the camera's
// own name, unchanged.
QString renamePreview(const std::optional<QString> &pattern, const RenameExampleValues &values);
QString renamePreview(const WizardContext &context, const std::optional<QString> &pattern);

// Whether the "Custom pattern" card is marked: chosen since the wizard opened, or renaming is on
// with a stored pattern that is none of the offered ones.
bool isCustomRenameSelected(const WizardContext &context);
// Whether the card of the offered entry with this pattern is marked. Exactly one card is.
bool isRenameChoiceSelected(const WizardContext &context, const std::optional<QString> &pattern);

// An offered card's action: no pattern switches renaming off and keeps the stored pattern; a
// pattern switches renaming on and stores it.
void chooseRenamePattern(WizardContext &context, const std::optional<QString> &pattern);
// The custom card's action: renaming on, the stored pattern kept for the field to show.
void chooseCustomRename(WizardContext &context);

// "Copy 5 files at a time".
QString copySpeedLabel(qint64 files);

} // namespace wizard
