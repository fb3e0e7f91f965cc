#pragma once

// How a copy is verified; stored by its raw text.

#include "model/NamingEngine.h"

#include <QList>
#include <QString>

#include <optional>

enum class VerifyMode { size, xxhash, checksum };

// "size", "xxhash" or "checksum".
QString rawValue(VerifyMode mode);
// Exact, case-sensitive match against the raw texts; any other text is none.
std::optional<VerifyMode> verifyModeFromRawValue(const QString &text);
// "File size", "xxHash64" or "SHA-256": the short name wherever a run's verification is named.
QString displayName(VerifyMode mode);
// Every mode, in the order the pickers offer them.
const QList<VerifyMode> &allVerifyModes();
