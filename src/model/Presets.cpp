// Moving settings between the live properties and named presets. Every change goes through the
// ordinary property write, so each step is stored and announced at once.

#include "model/AppSettings.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace sk = settingkeys;

namespace {

// What apply uses for a mode text that names no mode, and for an optional field that a preset
// saved by an older version lacks: the key's own default.
template <typename T> T defaultOf(Setting<T> setting)
{
    return std::get<T>(AppSettings::defaultValue(setting.key));
}

} // namespace

void AppSettings::apply(const SettingsPreset &preset)
{
    // The order is the one observers have always seen; each line writes its key even when the
    // value does not change.
    set(sk::destinationPath, preset.destinationPath);
    set(sk::concurrentFiles, preset.concurrentFiles); // unclamped: the snapshot clamps
    set(sk::preserveFolderStructure, preset.preserveFolderStructure);
    set(sk::verifyMode,
        verifyModeFromRawValue(preset.verifyMode).value_or(defaultOf(sk::verifyMode)));
    set(sk::allowedExtensions, preset.allowedExtensions);
    set(sk::afterCopyOpenFinder, preset.afterCopyOpenFinder);
    set(sk::afterCopyDeleteOriginals, preset.afterCopyDeleteOriginals);
    set(sk::afterCopyEject, preset.afterCopyEject);
    set(sk::afterCopyNotify, preset.afterCopyNotify);
    set(sk::extraDestinations, preset.extraDestinations);
    set(sk::namingEngine,
        namingEngineFromRawValue(preset.namingEngine).value_or(defaultOf(sk::namingEngine)));
    set(sk::folderNameTemplate, preset.folderNameTemplate);
    set(sk::renameEnabled, preset.renameEnabled);
    set(sk::renamePattern, preset.renamePattern);
    set(sk::timeShiftDays, preset.timeShiftDays);
    set(sk::timeShiftHours, preset.timeShiftHours);
    set(sk::timeShiftMinutes, preset.timeShiftMinutes.value_or(defaultOf(sk::timeShiftMinutes)));
    set(sk::primaryKinds, preset.primaryKinds.value_or(defaultOf(sk::primaryKinds)));
    set(sk::mirrorKinds, preset.mirrorKinds.value_or(defaultOf(sk::mirrorKinds)));
    set(sk::copyOneCardAtATime,
        preset.copyOneCardAtATime.value_or(defaultOf(sk::copyOneCardAtATime)));
    set(sk::concurrentFilesAutomatic,
        preset.concurrentFilesAutomatic.value_or(defaultOf(sk::concurrentFilesAutomatic)));
    set(sk::autoCreateTaskOnInsert, preset.autoCreateTaskOnInsert);
    set(sk::autoStartCopy, preset.autoStartCopy);
    set(sk::excludedNameCharacters,
        preset.excludedNameCharacters.value_or(defaultOf(sk::excludedNameCharacters)));
    set(sk::excludedNameWords, preset.excludedNameWords.value_or(defaultOf(sk::excludedNameWords)));
    // Presets from before calendar feeds existed leave the calendar choice as it is.
    if (preset.useEventKit)
        set(sk::useEventKit, *preset.useEventKit);
    if (preset.icsFeeds)
        set(sk::icsFeeds, *preset.icsFeeds);
    set(sk::typeSubfoldersEnabled,
        preset.typeSubfoldersEnabled.value_or(defaultOf(sk::typeSubfoldersEnabled)));
    set(sk::jpegSubfolderName, preset.jpegSubfolderName.value_or(defaultOf(sk::jpegSubfolderName)));
    set(sk::rawSubfolderName, preset.rawSubfolderName.value_or(defaultOf(sk::rawSubfolderName)));
    set(sk::videoSubfolderName,
        preset.videoSubfolderName.value_or(defaultOf(sk::videoSubfolderName)));
    set(sk::activePresetName, std::optional<QString>(preset.name));
}

SettingsPreset AppSettings::makePreset(const QString &name) const
{
    SettingsPreset preset; // a fresh random id
    preset.name = name;
    preset.destinationPath = get(sk::destinationPath);
    preset.concurrentFiles = get(sk::concurrentFiles);
    preset.preserveFolderStructure = get(sk::preserveFolderStructure);
    preset.verifyMode = rawValue(get(sk::verifyMode));
    preset.allowedExtensions = get(sk::allowedExtensions);
    preset.afterCopyOpenFinder = get(sk::afterCopyOpenFinder);
    preset.afterCopyDeleteOriginals = get(sk::afterCopyDeleteOriginals);
    preset.afterCopyEject = get(sk::afterCopyEject);
    preset.afterCopyNotify = get(sk::afterCopyNotify);
    preset.extraDestinations = get(sk::extraDestinations);
    preset.namingEngine = rawValue(get(sk::namingEngine));
    preset.folderNameTemplate = get(sk::folderNameTemplate);
    preset.renameEnabled = get(sk::renameEnabled);
    preset.renamePattern = get(sk::renamePattern);
    preset.timeShiftDays = get(sk::timeShiftDays);
    preset.timeShiftHours = get(sk::timeShiftHours);
    preset.autoCreateTaskOnInsert = get(sk::autoCreateTaskOnInsert);
    preset.autoStartCopy = get(sk::autoStartCopy);
    // A made preset holds every optional field.
    preset.typeSubfoldersEnabled = get(sk::typeSubfoldersEnabled);
    preset.jpegSubfolderName = get(sk::jpegSubfolderName);
    preset.rawSubfolderName = get(sk::rawSubfolderName);
    preset.videoSubfolderName = get(sk::videoSubfolderName);
    preset.timeShiftMinutes = get(sk::timeShiftMinutes);
    preset.primaryKinds = get(sk::primaryKinds);
    preset.mirrorKinds = get(sk::mirrorKinds);
    preset.copyOneCardAtATime = get(sk::copyOneCardAtATime);
    preset.concurrentFilesAutomatic = get(sk::concurrentFilesAutomatic);
    preset.useEventKit = get(sk::useEventKit);
    preset.icsFeeds = get(sk::icsFeeds);
    preset.excludedNameCharacters = get(sk::excludedNameCharacters);
    preset.excludedNameWords = get(sk::excludedNameWords);
    return preset;
}

void AppSettings::savePreset(const QString &name)
{
    const SettingsPreset made = makePreset(name);

    // The name is the key: a save replaces every preset of that name in any letter case, and the
    // saved preset takes this save's spelling.
    QList<SettingsPreset> list = get(sk::presets);
    list.removeIf([&name](const SettingsPreset &preset) {
        return preset.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    set(sk::presets, list);

    list.append(made);
    set(sk::presets, list);

    sortPresets(list);
    set(sk::presets, list);

    set(sk::activePresetName, std::optional<QString>(name));
}

void AppSettings::sortPresets(QList<SettingsPreset> &presets)
{
    // The user's own alphabetical order, ignoring case; digits compare as characters, so
    // "Shoot 10" comes before "Shoot 9".
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(presets.begin(), presets.end(),
                     [&collator](const SettingsPreset &a, const SettingsPreset &b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
}

void AppSettings::deletePreset(const SettingsPreset &preset)
{
    QList<SettingsPreset> list = get(sk::presets);
    list.removeIf([&preset](const SettingsPreset &other) { return other.id == preset.id; });
    set(sk::presets, list); // written even when nothing matched

    const std::optional<QString> &active = get(sk::activePresetName);
    if (active && *active == preset.name)
        set(sk::activePresetName, std::nullopt);
}
