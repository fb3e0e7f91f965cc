/*
 * Binds the inherited pill row and field to the excludedNameCharacters setting. This class says
 * how the stored string splits into pills, how one entry is removed and how each pill looks.
 * Typing in the field emits newCharacterChanged, then take appends each new character to the
 * stored value and clears the field.
 */
#include "ui/kit/ExcludedCharacterPills.h"

#include "model/AppSettings.h"
#include "naming/NamingText.h"
#include "ui/kit/RemovablePill.h"

#include <QLineEdit>

ExcludedCharacterPills::ExcludedCharacterPills(AppSettings &settings, QWidget *parent)
    : ExcludedPills(settings, settingkeys::excludedNameCharacters, QStringLiteral("newCharacter"),
                    QStringLiteral("+"), tr("Type a character to exclude it"), 34, parent)
{
    // Clearing the field in take fires this again with empty text, which take ignores.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT newCharacterChanged(text);
        take(text);
    });
    // Builds the first set of pills from the stored value.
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
    // seen grows as characters are appended, so a character typed twice in one paste is added
    // once: stored "ab" with typed "bcc" gives "abc".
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
    // Example: stored "a" with typed "bb" writes "ab" once. The second b leaves next equal to
    // current, so nothing more is written.
    for (const QString &c : namingtext::characters(typed)) {
        const QString next = adding(current, c);
        if (next != current) {
            current = next;
            m_settings.set(settingkeys::excludedNameCharacters, current);
        }
    }
    m_field->clear();
}

QStringList ExcludedCharacterPills::entries(const QString &stored) const
{
    return namingtext::characters(stored);
}

QString ExcludedCharacterPills::without(const QString &stored, const QString &entry) const
{
    return removing(stored, entry);
}

RemovablePill *ExcludedCharacterPills::pill(const QString &entry)
{
    auto *made = new RemovablePill(shown(entry), 13,
                                   tr("Stop excluding \u201C%1\u201D").arg(shown(entry)), this);
    made->setObjectName(QStringLiteral("characterPill"));
    return made;
}
