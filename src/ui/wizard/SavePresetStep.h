#pragma once

// The wizard's last step: the preset's name, a summary of the live settings it will store, and
// the save itself (saveAndFinish in WizardSteps.h).

#include <QList>
#include <QString>

class AppSettings;

namespace wizard {

// One line of the summary: a symbol and its text.
struct SummaryRow {
    QString symbol;
    QString text;

    friend bool operator==(const SummaryRow &, const SummaryRow &) = default;
};

// The summary of the live settings, in order: destination, mirrors (when any), files, naming,
// shoot types (when any), calendar (when used), renaming (when on), after-copy actions.
QList<SummaryRow> summaryRows(const AppSettings &settings);

// "open file manager · eject · notify · … · auto-start", or "no after-copy actions". The
// Lightroom phrase shows only while the Lightroom feature is switched on in the defaults.
QString afterCopySummary(const AppSettings &settings);

} // namespace wizard
