#pragma once

// One card-copy preset as a file of its own: an XML property list (version 1.0, UTF-8) whose root
// dictionary holds the preset's fields under their own names. Photographers move presets between
// machines with it, so both ends are strict: the writer refuses to write what would not read back
// the same, and the reader refuses anything that is not exactly this format rather than guess.
// Values are kept as they stand; nothing is normalised.

#include "model/DecodeResult.h"
#include "model/SettingsRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class AppSettings;

namespace presetfile {

// Larger files, and containers nested deeper, are refused before any value is looked at: a
// real export is a few kilobytes and three containers deep.
inline constexpr qint64 maxFileBytes = 1024 * 1024;
inline constexpr int maxNesting = 16;

// The file's bytes, or why the preset cannot be written: a text holding a character that XML 1.0
// cannot carry (NUL and most control characters, U+FFFE, U+FFFF, unpaired surrogates).
DecodeResult<QByteArray> encode(const SettingsPreset &preset);

// The preset the bytes hold. Fails on anything oversized, not an XML property list, a root that
// is not a dictionary, a missing required key, a value of the wrong type or out of its field's
// range, an invalid UUID, a duplicated key, a DTD with declarations of its own.
DecodeResult<SettingsPreset> decode(const QByteArray &bytes);

// Writes the file atomically (the old file stays whole until the new one is complete). Returns
// none on success, else the reason in words.
std::optional<QString> write(const SettingsPreset &preset, const QString &filePath);

// Reads and decodes the file.
DecodeResult<SettingsPreset> read(const QString &filePath);

// Adds a decoded preset to the settings as import does: a new id (the file's is discarded, its
// feeds keep theirs), the trimmed name or else the file's name without its last extension, made
// free by exact comparison, appended at the end. Nothing is sorted, applied or made the default.
// Returns the preset as stored.
SettingsPreset addImported(AppSettings &settings, SettingsPreset preset, const QString &filePath);

} // namespace presetfile
