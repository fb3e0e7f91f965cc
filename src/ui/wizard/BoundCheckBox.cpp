#include "ui/wizard/BoundCheckBox.h"

#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"

#include <QCheckBox>
#include <QPainter>

namespace wizard {

namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme::withOpacity(theme::primaryLabel(), 0.12));
    }
};

} // namespace

QCheckBox *boundCheckBox(AppSettings &settings, Setting<bool> setting, const QString &label,
                         QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(AppSettings::keyName(setting.key));
    box->setAccessibleName(label);
    box->setChecked(settings.get(setting));
    QObject::connect(box, &QCheckBox::toggled, box, [&settings, setting](bool on) {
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
    return new Divider(parent);
}

} // namespace wizard
