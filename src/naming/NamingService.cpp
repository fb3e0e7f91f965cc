#include "naming/NamingService.h"

#include "platform/Text.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

bool isControl(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Control (Cc) and format (Cf) characters, including those outside the basic plane.
QString withoutControlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (!isControl(code))
                result.append(text.mid(i, 2));
            ++i;
        } else if (!isControl(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

// Offsets where each user-perceived character ends.
QList<qsizetype> graphemeEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ends.append(finder.position());
    return ends;
}

QString withoutLeadingDots(QString text)
{
    // A full stop that carries a combining mark is another character and stays.
    while (!text.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        if (text.at(0) != QLatin1Char('.') || finder.toNextBoundary() != 1)
            break;
        text.remove(0, 1);
    }
    return text;
}

constexpr qsizetype longestFolderName = 80;

QString cutToLongest(const QString &text)
{
    const QList<qsizetype> ends = graphemeEnds(text);
    if (ends.size() <= longestFolderName)
        return text;
    return text.left(ends.at(longestFolderName - 1));
}

} // namespace

QString NamingService::cleanFolderName(const QString &text)
{
    QString name = text::trimWhitespaceAndNewlines(text);
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    name.remove(QLatin1Char('"'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name = withoutControlCharacters(name);
    name = withoutLeadingDots(name);
    name = cutToLongest(name);
    return text::trimWhitespace(name);
}
