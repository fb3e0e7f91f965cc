#pragma once

// Which engine suggests shoot folder names; stored by its raw text.

#include <QList>
#include <QString>

#include <optional>

enum class NamingEngine { automatic, onDevice, claude, off };

// "auto", "onDevice", "claude" or "off".
QString rawValue(NamingEngine engine);
// Exact, case-sensitive match against the raw texts; any other text is none.
std::optional<NamingEngine> namingEngineFromRawValue(const QString &text);
QString displayName(NamingEngine engine);
// Every engine, in the order the pickers offer them.
const QList<NamingEngine> &allNamingEngines();
