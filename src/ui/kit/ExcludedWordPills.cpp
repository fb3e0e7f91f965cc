#include "ui/kit/ExcludedWordPills.h"

#include "model/AppSettings.h"
#include "platform/Text.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"

#include <QHBoxLayout>
#include <QLineEdit>

ExcludedWordPills::ExcludedWordPills(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_pills(new QHBoxLayout), m_field(new QLineEdit)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(6);
    row->addLayout(m_pills);
    m_field->setObjectName(QStringLiteral("newWord"));
    m_field->setPlaceholderText(QStringLiteral("DL"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setToolTip(tr("Type a word (like your initials) and press return"));
    m_field->setAccessibleName(tr("Type a word (like your initials) and press return"));
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(m_field, this);
    chrome->setFixedWidth(56);
    row->addWidget(chrome, 0, Qt::AlignVCenter);
    row->addStretch(1);
    connect(m_field, &QLineEdit::returnPressed, this, &ExcludedWordPills::commit);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT newWordChanged(text);
        if (text.endsWith(QLatin1Char(' ')))
            commit();
    });
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(SettingKey::excludedNameWords))
            rebuild();
    });
    rebuild();
}

QString ExcludedWordPills::newWord() const
{
    return m_field->text();
}

void ExcludedWordPills::setNewWord(const QString &text)
{
    m_field->setText(text);
}

QStringList ExcludedWordPills::words(const QString &stored)
{
    return stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::optional<QString> ExcludedWordPills::committing(const QString &stored, const QString &typed)
{
    const QString word = text::trimWhitespaceAndNewlines(typed);
    if (word.isEmpty())
        return std::nullopt;
    QStringList list = words(stored);
    for (const QString &existing : list)
        if (existing.compare(word, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    list.append(word);
    return list.join(QLatin1Char(' '));
}

QString ExcludedWordPills::removing(const QString &stored, const QString &word)
{
    QStringList kept;
    for (const QString &existing : words(stored))
        if (existing != word)
            kept.append(existing);
    return kept.join(QLatin1Char(' '));
}

void ExcludedWordPills::commit()
{
    const QString typed = m_field->text();
    m_field->clear();
    if (const auto next = committing(m_settings.get(settingkeys::excludedNameWords), typed))
        m_settings.set(settingkeys::excludedNameWords, *next);
}

void ExcludedWordPills::rebuild()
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
    for (const QString &word : words(m_settings.get(settingkeys::excludedNameWords))) {
        auto *pill = new RemovablePill(word, 12, tr("Stop excluding this word"), this);
        pill->setObjectName(QStringLiteral("wordPill"));
        m_pills->addWidget(pill, 0, Qt::AlignVCenter);
        connect(pill, &RemovablePill::removeRequested, this, [this, word] {
            m_settings.set(settingkeys::excludedNameWords,
                           removing(m_settings.get(settingkeys::excludedNameWords), word));
        });
    }
}
