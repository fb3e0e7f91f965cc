#include "ui/kit/ExcludedCharacterPills.h"

#include "model/AppSettings.h"
#include "naming/NamingText.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"

#include <QHBoxLayout>
#include <QLineEdit>

ExcludedCharacterPills::ExcludedCharacterPills(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_pills(new QHBoxLayout), m_field(new QLineEdit)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(6);
    row->addLayout(m_pills);
    m_field->setObjectName(QStringLiteral("newCharacter"));
    m_field->setPlaceholderText(QStringLiteral("+"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setToolTip(tr("Type a character to exclude it"));
    m_field->setAccessibleName(tr("Type a character to exclude it"));
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(m_field, this);
    chrome->setFixedWidth(34);
    row->addWidget(chrome, 0, Qt::AlignVCenter);
    row->addStretch(1);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT newCharacterChanged(text);
        take(text);
    });
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(SettingKey::excludedNameCharacters))
            rebuild();
    });
    rebuild();
}

QString ExcludedCharacterPills::newCharacter() const
{
    return m_field->text();
}

void ExcludedCharacterPills::setNewCharacter(const QString &text)
{
    m_field->setText(text);
}

QString ExcludedCharacterPills::adding(const QString &stored, const QString &typed)
{
    QString result = stored;
    const QStringList present = namingtext::characters(stored);
    QStringList seen = present;
    for (const QString &c : namingtext::characters(typed)) {
        if (!seen.contains(c)) {
            seen.append(c);
            result += c;
        }
    }
    return result;
}

QString ExcludedCharacterPills::removing(const QString &stored, const QString &character)
{
    QString result;
    for (const QString &c : namingtext::characters(stored))
        if (c != character)
            result += c;
    return result;
}

QString ExcludedCharacterPills::shown(const QString &character)
{
    return character == QStringLiteral(" ") ? QStringLiteral("␣") : character;
}

void ExcludedCharacterPills::take(const QString &typed)
{
    if (typed.isEmpty())
        return;
    const QString stored = m_settings.get(settingkeys::excludedNameCharacters);
    // Each new character is its own write, as it is typed.
    QString current = stored;
    for (const QString &c : namingtext::characters(typed)) {
        const QString next = adding(current, c);
        if (next != current) {
            current = next;
            m_settings.set(settingkeys::excludedNameCharacters, current);
        }
    }
    m_field->clear();
}

void ExcludedCharacterPills::rebuild()
{
    // A pill may be rebuilt away from inside its own remove button's click: it goes later.
    while (QLayoutItem *item = m_pills->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const QStringList characters =
        namingtext::characters(m_settings.get(settingkeys::excludedNameCharacters));
    for (const QString &c : characters) {
        auto *pill = new RemovablePill(shown(c), 13, tr("Stop excluding this character"), this);
        pill->setObjectName(QStringLiteral("characterPill"));
        m_pills->addWidget(pill, 0, Qt::AlignVCenter);
        connect(pill, &RemovablePill::removeRequested, this, [this, c] {
            m_settings.set(settingkeys::excludedNameCharacters,
                           removing(m_settings.get(settingkeys::excludedNameCharacters), c));
        });
    }
}
