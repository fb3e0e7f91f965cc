/*
 * Edits the preset list that the settings object stores under the presets key: each operation
 * reads the list, changes a copy and writes it back with `set`. `freeName` is shared by preset
 * creation here and by import, which differ only in the case sensitivity they pass.
 */
#include "model/PresetEditing.h"

#include "model/AppSettings.h"
#include "platform/Text.h"

#include <algorithm>

namespace sk = settingkeys;

namespace presetediting {

QString freeName(const QString &base, const QList<SettingsPreset> &presets,
                 Qt::CaseSensitivity sensitivity)
{
    const auto taken = [&](const QString &candidate) {
        return std::any_of(presets.cbegin(), presets.cend(), [&](const SettingsPreset &p) {
            return p.name.compare(candidate, sensitivity) == 0;
        });
    };
    QString candidate = base;
    // Counting starts at 2, and each candidate is rebuilt from `base`. With presets "Wedding" and
    // "Wedding 2", the base "Wedding" gives "Wedding 3", not "Wedding 2 2".
    for (qint64 n = 2; taken(candidate); ++n)
        candidate = base + u' ' + QString::number(n);
    return candidate;
}

std::optional<QString> createPreset(AppSettings &settings, const QString &typedName)
{
    const QString name = text::trimWhitespace(typedName);
    if (name.isEmpty())
        return std::nullopt;
    // With "wedding" already stored, typing "Wedding" stores "Wedding 2".
    const QString candidate = freeName(name, settings.get(sk::presets), Qt::CaseInsensitive);
    settings.savePreset(candidate);
    return candidate;
}

void saveBack(AppSettings &settings, const QUuid &id, const QString &name)
{
    // The same steps, each stored, as a save by name; only the preset replaced is found by id.
    const SettingsPreset made = settings.makePreset(name);
    QList<SettingsPreset> list = settings.get(sk::presets);
    // The replaced preset is removed by id before `made` is appended, so the list never holds both
    // at once.
    list.removeIf([&id](const SettingsPreset &preset) { return preset.id == id; });
    settings.set(sk::presets, list);

    list.append(made);
    settings.set(sk::presets, list);

    AppSettings::sortPresets(list);
    settings.set(sk::presets, list);

    settings.set(sk::activePresetName, std::optional<QString>(name));
}

} // namespace presetediting
