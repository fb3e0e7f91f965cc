#pragma once

// The preset operations of the settings window that the settings object itself does not have:
// finding a free name, creating a preset from the live settings, and the editor's save-back.

#include "model/SettingsRecords.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppSettings;

namespace presetediting {

// `base`, or `base` followed by " 2", " 3", … : the first that no preset in `presets` is named.
// The suffix always goes on `base`, never on an earlier candidate.
QString freeName(const QString &base, const QList<SettingsPreset> &presets,
                 Qt::CaseSensitivity sensitivity);

// Saves the live settings as a new preset under the typed name (trimmed), which becomes the
// default. A name another preset holds in any letter case gets a number: saving replaces presets
// by name ignoring case, and a differently cased twin must not be lost. Returns the name stored,
// or none when the typed name is blank (nothing changes).
std::optional<QString> createPreset(AppSettings &settings, const QString &typedName);

// Turns the live settings back into the preset being edited: a new preset named `name` with a
// new id takes the place of the one whose id is `id` (a preset whose name differs only in case is
// left alone), the list is sorted by name, and `name` becomes the default. Each step is stored.
void saveBack(AppSettings &settings, const QUuid &id, const QString &name);

} // namespace presetediting
