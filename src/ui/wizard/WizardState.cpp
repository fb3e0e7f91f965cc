/*
 * Implements the helpers that go with the wizard state. They cover listing and converting steps by
 * raw value, each step's header title, the folder-name template made from the name parts and the
 * booking shown on the preview step. They also give the context's calendar and clock, which fall
 * back to the shared calendar service and the system clock when the context's services leave them
 * unset.
 */
#include "ui/wizard/WizardState.h"

#include "ui/wizard/SetupWizardServices.h"

#include "naming/CalendarService.h"

#include <QCoreApplication>
#include <QStringList>

namespace wizard {

QList<Step> allSteps()
{
    QList<Step> steps;
    // Relies on the raw values running from 0 to stepCount - 1 with no gaps, as the enum declares;
    // a step added to the enum also needs stepCount raised, or it never appears here or in
    // stepFromRaw.
    for (int raw = 0; raw < stepCount; ++raw)
        steps.append(static_cast<Step>(raw));
    return steps;
}

std::optional<Step> stepFromRaw(int raw)
{
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return static_cast<Step>(raw);
}

QString stepTitle(Step step)
{
    switch (step) {
    case Step::presetChoice: return QStringLiteral("Your presets");
    case Step::welcome: return QStringLiteral("Welcome");
    case Step::calendarSource: return QStringLiteral("Your calendar");
    case Step::calendarPreview: return QStringLiteral("Your next booking");
    case Step::notAShoot: return QStringLiteral("Not every booking is a shoot");
    case Step::namingInfo: return QStringLiteral("Spotted in this booking");
    case Step::nameOrder: return QStringLiteral("Build your folder name");
    case Step::naming: return QStringLiteral("AI naming engine");
    case Step::destination: return QStringLiteral("Where do your files go?");
    case Step::fileTypes: return QStringLiteral("What gets copied?");
    case Step::copying: return QStringLiteral("Rename your files");
    case Step::afterCopy: return QStringLiteral("After each copy");
    case Step::savePreset: return QStringLiteral("Save as a preset");
    }
    // Reached only for a value cast in from outside the enum; such a step gets an empty title.
    return {};
}

QString folderNameTemplate(const QList<NamePart> &parts)
{
    // Parts with tokens {name} and {date} give "{name} - {date}"; with no parts, folders are still
    // named by date.
    if (parts.isEmpty())
        return QStringLiteral("{date}");
    QStringList tokens;
    for (const NamePart &part : parts)
        tokens.append(part.token);
    return tokens.join(QStringLiteral(" - "));
}

std::optional<ShootEvent> WizardState::currentCandidate() const
{
    // candidateIndex starts at 0, so an empty candidate list also gives none here rather than
    // reading out of range.
    if (candidateIndex < 0 || candidateIndex >= candidates.size())
        return std::nullopt;
    return candidates.at(candidateIndex);
}

CalendarService &WizardContext::calendar() const
{
    // Each call picks the calendar or the clock set in services and falls back to the shared
    // service or the system time only when none was given.
    return services.calendar ? *services.calendar : CalendarService::shared();
}

QDateTime WizardContext::now() const
{
    return services.now ? services.now() : QDateTime::currentDateTime();
}

} // namespace wizard
