#pragma once

// The setup wizard's own state: the thirteen steps, the path taken through them and what the
// pages hold between steps. Everything the user chooses that belongs in a preset goes straight
// into the live settings; this is only what the wizard needs to remember on the way. Each
// presentation of the wizard starts from a fresh state.

#include "model/CopyTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace wizard {

// The steps in the order of the progress row. The numbers are the raw values.
enum class Step {
    presetChoice = 0,
    welcome = 1,
    calendarSource = 2,
    calendarPreview = 3,
    notAShoot = 4,
    namingInfo = 5,
    nameOrder = 6,
    naming = 7,
    destination = 8,
    fileTypes = 9,
    copying = 10,
    afterCopy = 11,
    savePreset = 12,
};

inline constexpr int stepCount = 13;

// Every step in raw order.
QList<Step> allSteps();
// The step of a raw value; none outside 0 to 12.
std::optional<Step> stepFromRaw(int raw);
inline int rawValue(Step step) { return static_cast<int>(step); }
// The title shown in the sheet's header.
QString stepTitle(Step step);

// Edit an existing preset (named, case-sensitive) or build a new one.
struct PresetChoice {
    enum class Kind { edit, create };
    Kind kind = Kind::create;
    QString name; // edit only

    static PresetChoice edit(const QString &name) { return {Kind::edit, name}; }
    static PresetChoice newPreset() { return {Kind::create, {}}; }

    friend bool operator==(const PresetChoice &a, const PresetChoice &b)
    {
        return a.kind == b.kind && (a.kind == Kind::create || a.name == b.name);
    }
};

enum class CalendarChoice { eventKit, ics };

// One piece found in the booking the user confirmed.
struct BookingItem {
    QUuid id = QUuid::createUuid();
    QString text;
    QString label;  // guessed or typed: "Name", "Type", "Location", "Date", empty or anything
    bool enabled = false;
    QString source; // "title", "notes", "location" or empty
    std::optional<int> segmentIndex;

    friend bool operator==(const BookingItem &, const BookingItem &) = default;
};

// One piece of the folder-name template.
struct NamePart {
    QUuid id = QUuid::createUuid();
    QString token;   // "{name}", "{date}", "{type}" or "{<custom label>}"
    QString label;   // "Name", "Date", "Type" or the custom label
    QString example; // what the booking gave

    friend bool operator==(const NamePart &, const NamePart &) = default;
};

// The tokens of the parts joined by " - "; "{date}" for no parts.
QString folderNameTemplate(const QList<NamePart> &parts);

// Members are plain data: whoever changes one calls notify() once afterwards, and the shell and
// the page on screen follow.
class WizardState : public QObject {
    Q_OBJECT

public:
    explicit WizardState(QObject *parent = nullptr) : QObject(parent) {}

    Step step = Step::welcome;
    std::optional<PresetChoice> presetChoiceSelection;
    QList<Step> history;
    QString presetName = QStringLiteral("Everyday");
    QString newExtension;
    std::optional<CalendarChoice> calendarChoice;
    bool eventKitGranted = false; // set by the shell when it is built
    QString icsName;
    QString icsURL;
    std::optional<QUuid> seededFeedID;
    QList<ShootEvent> candidates;
    int candidateIndex = 0;
    bool loadingEvents = false;
    QString newTypeText;
    QString newExcludeWord;
    bool showCloudForm = false;
    bool customRenameSelected = false;
    bool showCopyAdvanced = false;
    std::optional<QString> demoName;
    std::optional<QString> demoOrigin;
    bool demoRunning = false;
    QString wizardClaudeKey;
    QString correctionText;
    QList<BookingItem> bookingItems;
    QList<NamePart> nameParts;

    // The booking shown on the preview step: the candidate at candidateIndex, or none.
    std::optional<ShootEvent> currentCandidate() const;

    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

} // namespace wizard
