/*
 * Text helpers that count and cut by grapheme, meaning what a reader sees as one character, rather
 * than by UTF-16 unit, so emoji and combining accents stay whole; they also trim a set of
 * characters from both ends.
 */
#include "naming/NamingText.h"

#include <QTextBoundaryFinder>

namespace namingtext {

// A text made up only of characters from the set becomes empty.
QString trimmedOf(const QString &text, const QString &set)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && set.contains(text.at(start)))
        ++start;
    while (end > start && set.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    // Counts one for each boundary after the start; "e" followed by a combining accent counts as
    // 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // When the text has fewer graphemes than count, the whole text is returned; a count of 0 gives
    // an empty string.
    for (qsizetype i = 0; i < count; ++i)
        if (finder.toNextBoundary() == -1)
            return text;
    return text.left(finder.position());
}

QStringList characters(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        result.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return result;
}

} // namespace namingtext
