/*
 * Builds the shared row of an excluded-entries editor and keeps its pills in step with one string
 * setting. The constructor lays out the pill layout, then the framed entry field, then a stretch.
 * It also listens to the settings' changed signal: when the changed key is this editor's key,
 * rebuild() discards every pill and asks the subclass's entries() and pill() for new ones. A
 * pill's remove request writes the setting back through the subclass's without().
 */
#include "ui/kit/ExcludedPills.h"

#include "model/AppSettings.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"

#include <QHBoxLayout>
#include <QLineEdit>

ExcludedPills::ExcludedPills(AppSettings &settings, Setting<QString> setting,
                             const QString &fieldName, const QString &placeholder,
                             const QString &hint, int fieldWidth, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_setting(setting), m_pills(new QHBoxLayout),
      m_field(new QLineEdit)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(6);
    row->addLayout(m_pills);
    m_field->setObjectName(fieldName);
    m_field->setPlaceholderText(placeholder);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setToolTip(hint);
    m_field->setAccessibleName(hint);
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(m_field, this);
    chrome->setFixedWidth(fieldWidth);
    row->addWidget(chrome, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The key name is compared, so changes to any other setting leave the pills as they are.
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(m_setting.key))
            rebuild();
    });
}

void ExcludedPills::rebuild()
{
    // A pill may be rebuilt away from inside its own remove button's click: it goes later.
    while (QLayoutItem *item = m_pills->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Unparenting takes the old pill out of this widget at once, so it no longer shows or
            // counts as a child while its deletion waits for the event loop.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    // Each pill captures its entry by value, so its removal reads the stored value at click time
    // and drops that entry from it, not from a copy taken when the pill was made.
    for (const QString &entry : entries(m_settings.get(m_setting))) {
        RemovablePill *shown = pill(entry);
        m_pills->addWidget(shown, 0, Qt::AlignVCenter);
        connect(shown, &RemovablePill::removeRequested, this, [this, entry] {
            m_settings.set(m_setting, without(m_settings.get(m_setting), entry));
        });
    }
}
