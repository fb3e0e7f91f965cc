/*
 * Declares one enumerator for every stored setting and one typed handle for each enumerator, so
 * AppSettings can keep its values in a table indexed by key while each read or write takes its
 * value type from the handle it is given. The enumerators double as table positions,
 * settingKeyCount is derived from the last of them, and the handles wrap the same keys in the same
 * order. A single flag name stands outside the table as a plain string, because it has no property
 * of its own.
 */
#pragma once

// The names of every stored setting, and typed handles that bind a key to its value type, so a
// caller reads `settings.get(settingkeys::verifyMode)` and gets a VerifyMode, never a variant.

#include "model/NamingEngine.h"
#include "model/SettingsRecords.h"
#include "model/VerifyMode.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Keys in the order of the settings table; AppSettings keeps one value per key in this order.
enum class SettingKey : int {
    // No enumerator has an explicit value, so they count up from 0 in the order written:
    // destinationPath is 0 and icsFeeds is 59. Inserting or reordering a key shifts every later
    // position.
    destinationPath,
    recentDestinations,
    concurrentFiles,
    concurrentFilesAutomatic,
    preserveFolderStructure,
    verifyMode,
    autoCreateTaskOnInsert,
    autoStartCopy,
    copyOneCardAtATime,
    typeSubfoldersEnabled,
    jpegSubfolderName,
    rawSubfolderName,
    videoSubfolderName,
    allowedExtensions,
    afterCopyOpenFinder,
    afterCopyDeleteOriginals,
    afterCopyEject,
    afterCopyNotify,
    extraDestinations,
    primaryKinds,
    mirrorKinds,
    // The record lists (backupJobs, cloudDestinations, namingExamples, namingFields, presets,
    // icsFeeds) hold structures that have their own JSON coding; the rest are scalars, string
    // lists or string maps.
    backupJobs,
    excludedNameCharacters,
    excludedNameWords,
    cloudDestinations,
    renameEnabled,
    renamePattern,
    timeShiftDays,
    timeShiftHours,
    timeShiftMinutes,
    namingEngine,
    folderNameTemplate,
    shootTypes,
    namingRules,
    namingExamples,
    namePatternSource,
    namePatternIndex,
    namePatternConfirmed,
    namingFields,
    // Holds every saved preset; savePreset and deletePreset read this whole list, change it and
    // write it back.
    presets,
    // An optional text: apply sets it to the applied preset's name, and deletePreset clears it to
    // none when the deleted preset held that name.
    activePresetName,
    openAtLogin,
    menuBarIcon,
    preventSleepWhileCopying,
    wakeForBackups,
    useEventKit,
    excludeKeywords,
    lightroomMode,
    lightroomCatalogNameTemplate,
    lightroomCatalogLocation,
    lightroomCatalogPlacement,
    lightroomTemplateLRVersion,
    lightroomTemplateCatalog,
    lightroomMasterCatalog,
    lightroomDirectWrite,
    lightroomBuildPreviews,
    lightroomAutoOpen,
    destinationShareURLs,
    iCloudSync,
    // Must stay the last enumerator, because settingKeyCount is computed from it; a key added
    // after it would fall outside the count.
    icsFeeds,
};

// The last position plus one, which is 60 for the 60 enumerators above.
inline constexpr int settingKeyCount = static_cast<int>(SettingKey::icsFeeds) + 1;

// For an extra destination's folder path, the kinds of file it takes.
using MirrorKinds = QMap<QString, QStringList>;
// For a destination folder path, the absolute text of its network share's URL.
using ShareURLMap = QMap<QString, QString>;

// A key bound to the type of its value.
template <typename T> struct Setting {
    // Only the key is stored; the type parameter exists solely at compile time, so two handles
    // with different types could name the same key without anything catching it.
    SettingKey key;
};

// One typed handle per key; the type is the property's type in memory.
namespace settingkeys {
inline constexpr Setting<QString> destinationPath{SettingKey::destinationPath};
inline constexpr Setting<QStringList> recentDestinations{SettingKey::recentDestinations};
inline constexpr Setting<qint64> concurrentFiles{SettingKey::concurrentFiles};
inline constexpr Setting<bool> concurrentFilesAutomatic{SettingKey::concurrentFilesAutomatic};
inline constexpr Setting<bool> preserveFolderStructure{SettingKey::preserveFolderStructure};
// Held as the enum in memory; presets carry it as a raw value, and apply falls back to this key's
// default when that raw value names no mode.
inline constexpr Setting<VerifyMode> verifyMode{SettingKey::verifyMode};
inline constexpr Setting<bool> autoCreateTaskOnInsert{SettingKey::autoCreateTaskOnInsert};
inline constexpr Setting<bool> autoStartCopy{SettingKey::autoStartCopy};
inline constexpr Setting<bool> copyOneCardAtATime{SettingKey::copyOneCardAtATime};
inline constexpr Setting<bool> typeSubfoldersEnabled{SettingKey::typeSubfoldersEnabled};
inline constexpr Setting<QString> jpegSubfolderName{SettingKey::jpegSubfolderName};
inline constexpr Setting<QString> rawSubfolderName{SettingKey::rawSubfolderName};
inline constexpr Setting<QString> videoSubfolderName{SettingKey::videoSubfolderName};
inline constexpr Setting<QStringList> allowedExtensions{SettingKey::allowedExtensions};
inline constexpr Setting<bool> afterCopyOpenFinder{SettingKey::afterCopyOpenFinder};
inline constexpr Setting<bool> afterCopyDeleteOriginals{SettingKey::afterCopyDeleteOriginals};
inline constexpr Setting<bool> afterCopyEject{SettingKey::afterCopyEject};
inline constexpr Setting<bool> afterCopyNotify{SettingKey::afterCopyNotify};
inline constexpr Setting<QStringList> extraDestinations{SettingKey::extraDestinations};
inline constexpr Setting<QStringList> primaryKinds{SettingKey::primaryKinds};
// Keyed by an extra destination's folder path; the value lists the kinds of file that destination
// takes.
inline constexpr Setting<MirrorKinds> mirrorKinds{SettingKey::mirrorKinds};
inline constexpr Setting<QList<BackupJob>> backupJobs{SettingKey::backupJobs};
inline constexpr Setting<QString> excludedNameCharacters{SettingKey::excludedNameCharacters};
inline constexpr Setting<QString> excludedNameWords{SettingKey::excludedNameWords};
inline constexpr Setting<QList<CloudDestination>> cloudDestinations{SettingKey::cloudDestinations};
inline constexpr Setting<bool> renameEnabled{SettingKey::renameEnabled};
inline constexpr Setting<QString> renamePattern{SettingKey::renamePattern};
inline constexpr Setting<qint64> timeShiftDays{SettingKey::timeShiftDays};
inline constexpr Setting<qint64> timeShiftHours{SettingKey::timeShiftHours};
inline constexpr Setting<qint64> timeShiftMinutes{SettingKey::timeShiftMinutes};
// Like verifyMode: typed here, converted from a preset's raw value by apply, with the key's
// default used for a value that names no engine.
inline constexpr Setting<NamingEngine> namingEngine{SettingKey::namingEngine};
inline constexpr Setting<QString> folderNameTemplate{SettingKey::folderNameTemplate};
inline constexpr Setting<QStringList> shootTypes{SettingKey::shootTypes};
inline constexpr Setting<QString> namingRules{SettingKey::namingRules};
inline constexpr Setting<QList<NamingExample>> namingExamples{SettingKey::namingExamples};
inline constexpr Setting<QString> namePatternSource{SettingKey::namePatternSource};
inline constexpr Setting<qint64> namePatternIndex{SettingKey::namePatternIndex};
inline constexpr Setting<bool> namePatternConfirmed{SettingKey::namePatternConfirmed};
inline constexpr Setting<QList<NamingField>> namingFields{SettingKey::namingFields};
inline constexpr Setting<QList<SettingsPreset>> presets{SettingKey::presets};
// The outer optional is the stored value itself, so none is a real setting meaning no active
// preset, not a missing read.
inline constexpr Setting<std::optional<QString>> activePresetName{SettingKey::activePresetName};
inline constexpr Setting<bool> openAtLogin{SettingKey::openAtLogin};
inline constexpr Setting<bool> menuBarIcon{SettingKey::menuBarIcon};
inline constexpr Setting<bool> preventSleepWhileCopying{SettingKey::preventSleepWhileCopying};
inline constexpr Setting<bool> wakeForBackups{SettingKey::wakeForBackups};
inline constexpr Setting<bool> useEventKit{SettingKey::useEventKit};
inline constexpr Setting<QStringList> excludeKeywords{SettingKey::excludeKeywords};
inline constexpr Setting<QString> lightroomMode{SettingKey::lightroomMode};
// The Lightroom handles are all plain texts and Booleans; none of them is read or written by
// presets.
inline constexpr Setting<QString> lightroomCatalogNameTemplate{
    SettingKey::lightroomCatalogNameTemplate};
inline constexpr Setting<QString> lightroomCatalogLocation{SettingKey::lightroomCatalogLocation};
inline constexpr Setting<QString> lightroomCatalogPlacement{SettingKey::lightroomCatalogPlacement};
inline constexpr Setting<QString> lightroomTemplateLRVersion{
    SettingKey::lightroomTemplateLRVersion};
inline constexpr Setting<QString> lightroomTemplateCatalog{SettingKey::lightroomTemplateCatalog};
inline constexpr Setting<QString> lightroomMasterCatalog{SettingKey::lightroomMasterCatalog};
inline constexpr Setting<bool> lightroomDirectWrite{SettingKey::lightroomDirectWrite};
inline constexpr Setting<bool> lightroomBuildPreviews{SettingKey::lightroomBuildPreviews};
inline constexpr Setting<bool> lightroomAutoOpen{SettingKey::lightroomAutoOpen};
inline constexpr Setting<ShareURLMap> destinationShareURLs{SettingKey::destinationShareURLs};
inline constexpr Setting<bool> iCloudSync{SettingKey::iCloudSync};
// Apply writes this key only when the preset carries feeds, so a preset without them leaves the
// current list in place.
inline constexpr Setting<QList<ICSFeed>> icsFeeds{SettingKey::icsFeeds};

// A plain defaults Boolean outside the table (no settings property): it gates every Lightroom
// entry point, the after-copy step, the summary's "Open in Lightroom" and the settings' checks.
inline const QString lightroomFeatureEnabled = QStringLiteral("lightroomFeatureEnabled");
} // namespace settingkeys
