#include "model/FolderNameCleaner.h"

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
// File systems refuse longer names; 80 emoji joined by ZWJ sequences can exceed it.
constexpr qsizetype longestFolderNameBytes = 255;

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// The first 80 characters, fewer when they would not fit in 255 bytes; never half a character.
QString cutToLongest(const QString &text)
{
    const QList<qsizetype> ends = graphemeEnds(text);
    qsizetype keep = 0;
    for (qsizetype i = 0; i < ends.size() && i < longestFolderName; ++i) {
        if (utf8Length(QStringView(text).left(ends.at(i))) > longestFolderNameBytes)
            break;
        keep = ends.at(i);
    }
    return text.left(keep);
}

} // namespace

QString cleanFolderName(const QString &text)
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
