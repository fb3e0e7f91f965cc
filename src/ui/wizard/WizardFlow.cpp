/*
 * Moves the wizard through its steps. Each step change writes step and history in WizardState and
 * calls notify, which the view follows. advance pushes the step it leaves onto history and usually
 * goes to the next step in raw order; goBack pops it, so Back retraces the steps taken. canAdvance
 * and nextButtonTitle only read the state, for setting up the Next button.
 */
#include "ui/wizard/WizardFlow.h"

#include "model/AppSettings.h"
#include "platform/Text.h"
#include "ui/wizard/WizardSteps.h"

#include <QUrl>

namespace wizard {

void chooseStartingStep(WizardContext &context)
{
    WizardState &state = context.state;
    // Only a fresh wizard, still on welcome with no history, moves to preset choice, and only when
    // at least one preset is saved.
    if (!context.settings.get(settingkeys::presets).isEmpty() && state.step == Step::welcome
        && state.history.isEmpty()) {
        state.step = Step::presetChoice;
        state.notify();
    }
}

void goBack(WizardContext &context)
{
    WizardState &state = context.state;
    if (state.history.isEmpty())
        return;
    // Only the step changes; settings written when a step was left stay as they are.
    state.step = state.history.takeLast();
    state.notify();
}

QString nextButtonTitle(const WizardContext &context)
{
    const WizardState &state = context.state;
    if (state.step == Step::savePreset)
        return QStringLiteral("Save & Finish");
    // On the preview step the title changes only while a candidate is current.
    if (state.step == Step::calendarPreview && state.currentCandidate())
        return QStringLiteral("Yes, that's a booking");
    return QStringLiteral("Continue");
}

namespace {

bool isFeedLink(const QString &typed)
{
    const QString link = text::trimWhitespace(typed);
    // Trimmed, then it must have a scheme separator and parse strictly: "calendar.ics" fails for
    // lack of "://".
    return link.contains(QStringLiteral("://")) && QUrl(link, QUrl::StrictMode).isValid();
}

// The first preset named exactly `name`.
std::optional<SettingsPreset> presetNamed(const AppSettings &settings, const QString &name)
{
    for (const SettingsPreset &preset : settings.get(settingkeys::presets)) {
        // The match is exact and case-sensitive.
        if (preset.name == name)
            return preset;
    }
    return std::nullopt;
}

void leavePresetChoice(WizardContext &context)
{
    WizardState &state = context.state;
    std::optional<SettingsPreset> chosen;
    // Editing loads the preset into the live settings. A name that matches no preset falls through
    // to the new-preset branch.
    if (state.presetChoiceSelection
        && state.presetChoiceSelection->kind == PresetChoice::Kind::edit)
        chosen = presetNamed(context.settings, state.presetChoiceSelection->name);
    if (chosen) {
        context.settings.apply(*chosen);
        state.presetName = chosen->name;
    } else {
        // A new preset starts from the live settings; steer its proposed name away from a
        // preset it would replace. The replacement is not checked again.
        for (const SettingsPreset &preset : context.settings.get(settingkeys::presets)) {
            // Case is ignored here, so a proposed "wedding" is renamed when "Wedding" exists.
            if (preset.name.compare(state.presetName, Qt::CaseInsensitive) == 0) {
                state.presetName = QStringLiteral("New preset");
                break;
            }
        }
    }
    // Both branches seed the calendar state.
    seedCalendarState(context);
}

} // namespace

bool canAdvance(const WizardContext &context)
{
    const WizardState &state = context.state;
    switch (state.step) {
    case Step::presetChoice:
        return state.presetChoiceSelection.has_value();
    case Step::calendarSource:
        if (!state.calendarChoice)
            return false;
        // The calendar choice needs no link; any other choice needs a feed link.
        return *state.calendarChoice == CalendarChoice::eventKit || isFeedLink(state.icsURL);
    case Step::calendarPreview:
        return !state.loadingEvents;
    case Step::destination:
        return !context.settings.get(settingkeys::destinationPath).isEmpty();
    case Step::savePreset:
        // A name of only whitespace keeps Next disabled.
        return !text::trimWhitespace(state.presetName).isEmpty();
    case Step::welcome:
    case Step::notAShoot:
    case Step::namingInfo:
    case Step::nameOrder:
    case Step::naming:
    case Step::fileTypes:
    case Step::copying:
    case Step::afterCopy:
        return true;
    }
    return true;
}

bool advance(WizardContext &context)
{
    WizardState &state = context.state;
    // The last step saves and finishes instead of moving, and pushes no history.
    if (state.step == Step::savePreset)
        return saveAndFinish(context);

    const Step leaving = state.step;
    state.history.append(leaving);
    // The next step by raw value, or savePreset if none follows.
    Step next = stepFromRaw(rawValue(leaving) + 1).value_or(Step::savePreset);
    switch (leaving) {
    case Step::presetChoice:
        leavePresetChoice(context);
        // Preset choice always leads to the calendar source, whatever follows it in raw order.
        next = Step::calendarSource;
        break;
    case Step::calendarSource:
        applyCalendarChoice(context);
        // Candidates from an earlier pass are dropped, so the preview starts empty.
        state.candidates.clear();
        break;
    case Step::namingInfo:
        buildNameParts(context);
        break;
    case Step::nameOrder:
        // The folder name template built from the chosen order is written to the live settings.
        context.settings.set(settingkeys::folderNameTemplate, folderNameTemplate(state.nameParts));
        break;
    default:
        break;
    }
    // Set and notified only after the side effects, so the view builds the next page from settings
    // and state already in place.
    state.step = next;
    state.notify();
    return true;
}

} // namespace wizard
