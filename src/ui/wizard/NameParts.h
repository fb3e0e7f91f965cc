#pragma once

// The pieces of the shoot-folder name, in the order the user wants them, made from the booking
// items ticked on the step before. buildNameParts and addShootType (WizardSteps.h) are the
// operations other steps run; these are the rest of the step's rules.

#include "model/CopyTypes.h"
#include "naming/FolderNameFormatter.h"
#include "ui/wizard/WizardState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wizard {

struct WizardContext;

// The template token of a booking item's label: "{name}", "{date}", "{type}" or "{<label>}" of
// the trimmed, lower-cased label; none for a blank label.
std::optional<QString> tokenForLabel(const QString &label);

// The freshly built parts in the order the user already gave: the old parts' tokens first, in
// their order (those no longer built are dropped), then the new tokens in booking-item order.
// Kept parts take their new values.
QList<NamePart> mergedNameParts(const QList<NamePart> &previous, const QList<NamePart> &built);

// Swaps the part at `position` with its neighbour `offset` away (-1 up, +1 down); a move off
// either end does nothing.
void moveNamePart(WizardContext &context, int position, int offset);

// Takes the part at `position` out of the folder name: unticks its booking items and drops its
// naming fields. The template follows when the user continues.
void removeNamePart(WizardContext &context, int position);

// The folder name the parts make, without the excluded words and characters; the date alone for
// no parts. The date follows `booking`, `now` without one.
QString namePreview(const QList<NamePart> &parts, const std::optional<ShootEvent> &booking,
                    const QDateTime &now, const NameExclusions &exclusions);
// The same over the wizard, with the exclusions of the wizard's settings.
QString namePreview(const WizardContext &context);

} // namespace wizard
