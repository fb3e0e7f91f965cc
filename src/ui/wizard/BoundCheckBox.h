#pragma once

// The wizard's plain toggles: a check box (the desktop's own toggle look) bound to a Boolean
// setting. Ticking it stores the setting at once; a change made elsewhere ticks it.

#include "model/AppSettings.h"

class QCheckBox;
class QWidget;

namespace wizard {

// The box's object name is the setting's key, its accessible name the label.
QCheckBox *boundCheckBox(AppSettings &settings, Setting<bool> setting, const QString &label,
                         QWidget *parent);

// A thin horizontal rule across the column.
QWidget *divider(QWidget *parent);

} // namespace wizard
