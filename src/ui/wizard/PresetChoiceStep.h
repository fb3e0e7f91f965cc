#pragma once

// The wizard's opening steps: the choice between tweaking a stored preset and building a new one,
// and the greeting shown when no preset exists yet.

#include <QString>

struct SettingsPreset;

namespace wizard {

// One line about a preset: "→ Shoots · 2 mirror(s) · 23 file types". The destination part is
// left out without a destination, the mirror part without mirrors; the file types always show.
QString presetSummary(const SettingsPreset &preset);


} // namespace wizard
