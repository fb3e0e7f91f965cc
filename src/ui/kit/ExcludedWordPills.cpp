/*
 * Edits the excluded words, stored as a space-joined list: words() splits it, committing() grows
 * it and removing() shrinks it. The base class's entries() and without() forward to these, and
 * pill() makes one compact pill per word. Either Return or a typed space commits the field.
 * commit() empties the field first, then writes the new list only when committing() returns one.
 */
#include "ui/kit/ExcludedWordPills.h"

#include "model/AppSettings.h"
#include "platform/Text.h"
#include "ui/kit/RemovablePill.h"

#include <QLineEdit>

ExcludedWordPills::ExcludedWordPills(AppSettings &settings, QWidget *parent)
    : ExcludedPills(settings, settingkeys::excludedNameWords, QStringLiteral("newWord"),
                    QStringLiteral("DL"), tr("Type a word (like your initials) and press return"),
                    56, parent)
{
    connect(m_field, &QLineEdit::returnPressed, this, &ExcludedWordPills::commit);
    // Every edit is announced as newWordChanged, and a text ending in a space commits at once:
    // typing "DL " adds DL and empties the field.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT newWordChanged(text);
        if (text.endsWith(QLatin1Char(' ')))
            commit();
    });
    // The base constructor cannot reach the pure virtual entries() and pill(), so the first build
    // happens here, once this object is complete.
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
    // Duplicates are found ignoring case: with "DL" stored, typing "dl" adds nothing; "AB" plus a
    // typed " cd " gives "AB cd".
    for (const QString &existing : list)
        if (existing.compare(word, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    list.append(word);
    return list.join(QLatin1Char(' '));
}

QString ExcludedWordPills::removing(const QString &stored, const QString &word)
{
    QStringList kept;
    // The exact comparison drops the word as stored, including every copy of it; a word with no
    // match gives back the same list, re-joined with single spaces.
    for (const QString &existing : words(stored))
        if (existing != word)
            kept.append(existing);
    return kept.join(QLatin1Char(' '));
}

void ExcludedWordPills::commit()
{
    const QString typed = m_field->text();
    // Clearing comes before the write, so an empty or duplicate entry still empties the field; the
    // clear's own textChanged carries no trailing space, so it does not commit again.
    m_field->clear();
    if (const auto next = committing(m_settings.get(settingkeys::excludedNameWords), typed))
        m_settings.set(settingkeys::excludedNameWords, *next);
}

QStringList ExcludedWordPills::entries(const QString &stored) const
{
    return words(stored);
}

QString ExcludedWordPills::without(const QString &stored, const QString &entry) const
{
    return removing(stored, entry);
}

RemovablePill *ExcludedWordPills::pill(const QString &entry)
{
    // Each word gets the compact pill at 12 points, with a tooltip naming the word in curly
    // quotes.
    auto *made = new RemovablePill(entry, 12, tr("Stop excluding \u201C%1\u201D").arg(entry), this);
    made->setObjectName(QStringLiteral("wordPill"));
    return made;
}
