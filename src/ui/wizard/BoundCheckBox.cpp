/*
 * Makes check boxes kept in step both ways with one Boolean setting, and the faint dividers
 * between rows. Each side writes only when it differs from the other.
 */
#include "ui/wizard/BoundCheckBox.h"

#include "ui/kit/Divider.h"
#include "ui/settings/SettingsRows.h"

#include <QCheckBox>

namespace wizard {

QCheckBox *boundCheckBox(AppSettings &settings, Setting<bool> setting, const QString &label,
                         QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(AppSettings::keyName(setting.key));
    box->setAccessibleName(label);
    box->setChecked(settings.get(setting));
    QObject::connect(box, &QCheckBox::toggled, box, [&settings, setting](bool on) {
        // The guard stops the write when the follow callback below has just set the box from the
        // setting.
        if (settings.get(setting) != on)
            settings.set(setting, on);
    });
    settingsui::follow(settings, box, {setting.key}, [box, &settings, setting] {
        if (box->isChecked() != settings.get(setting))
            box->setChecked(settings.get(setting));
    });
    return box;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new Divider(parent);
    line->setOpacity(0.12);
    line->setAccessibleName(QString());
    return line;
}

} // namespace wizard
