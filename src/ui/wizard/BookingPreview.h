#pragma once

// The booking preview step's own rules: which upcoming events look like bookings, the load that
// fills the candidates and the step to the next candidate.

#include "model/CopyTypes.h"

#include <QList>
#include <QStringList>

class QObject;

namespace wizard {

struct WizardContext;

// Words that mark an event as something other than a shoot (lower case, matched anywhere in the
// lower-cased title). Fixed: the user's own words are the excludeKeywords setting.
const QStringList &nonShootWords();

// The events, likely bookings first (timed, no non-shoot word in the title), then the rest, each
// part in the order given.
QList<ShootEvent> likelyBookingsFirst(const QList<ShootEvent> &events);

// Reads the next month of the calendar through the calendar settings and makes it the
// candidates, the user's non-shoot words left out and likely bookings first. `owner` is the page
// asking: an answer that arrives after it is gone is dropped.
void loadCandidates(WizardContext &context, QObject *owner);

// Shows the next candidate, the first again after the last.
void showNextCandidate(WizardContext &context);

} // namespace wizard
