#pragma once

// The pieces of the booking the user confirmed: cut out of its title, notes and location, each
// with a guessed label, for the user to tick into the folder name. The rules take their inputs as
// arguments so they can be checked without a wizard; the context forms read the wizard's own.

#include "model/CopyTypes.h"
#include "ui/wizard/WizardState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wizard {

struct WizardContext;

// The twelve shoot-type words the wizard knows without the user's own list, in matching order.
const QStringList &builtInShootTypes();

// What a piece of a booking probably is: "Email", "Phone", "Initials", "Resources", "Location",
// "Type", "Name", or empty when nothing fits. Depends on the text alone.
QString guessLabel(const QString &text);

// Numbers repeated labels ("Name 2", "Name 3" …), ticked items first so the piece the user
// ticked keeps the plain label. Empty labels are never numbered.
void disambiguateLabels(QList<BookingItem> &items);

// The first built-in shoot type named anywhere in the booking's title or notes, spelt as in the
// list; none without a booking or a match.
std::optional<QString> matchedShootType(const std::optional<ShootEvent> &booking);

// Whether a ticked item is labelled "Type" (any case).
bool hasEnabledTypeItem(const QList<BookingItem> &items);

// The pieces of the booking: title pieces (the name ticked), the shoot type, the location, notes
// pieces until the list passes ten, and the date last; labels numbered. No booking gives none.
QList<BookingItem> bookingItemsFor(const ShootEvent &booking);

// Fills the wizard's booking items from the current booking, unless they already hold the list
// built earlier (with the user's ticks and labels) or there is no booking. True when it filled.
bool populateBookingItems(WizardContext &context);

// The folder name the ticked items make, joined by " - "; the date alone when none gives a value.
// The date and the shoot type follow `booking` (the current one), the date `now` without one.
QString bookingNamePreview(const QList<BookingItem> &items,
                           const std::optional<ShootEvent> &booking, const QDateTime &now);

} // namespace wizard
