/*
 * Turns transfer figures and local paths into display text. formatSpeed and timeLeftEstimate
 * reject values that are not numbers or would overflow before any integer conversion.
 * formatTimeLeft picks seconds, minutes or hours by size. abbreviatedPath replaces the cleaned
 * home folder with "~" in one whole path; abbreviatingHomeIn does so for each standalone
 * occurrence inside a message.
 */
#include "ui/kit/Formatters.h"

#include "model/ByteCountFormatter.h"
#include "platform/FolderPaths.h"

#include <QDir>

#include <cmath>

namespace {

const QString noValue = QStringLiteral("—");

} // namespace

QString formatSpeed(double bytesPerSecond)
{
    // 2^63 is the first double no qint64 holds; NaN fails every comparison.
    constexpr double limit = 9223372036854775808.0;
    // Negated comparisons send NaN, zero, negatives and anything from 2^63 up to the dash; 1536.7
    // is truncated to 1536 bytes before formatting.
    if (!(bytesPerSecond > 0) || !(bytesPerSecond < limit))
        return noValue;
    return ByteCountFormatter::format(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

QString formatTimeLeft(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    if (s < 60)
        return QStringLiteral("%1s left").arg(s);
    if (s < 3600)
        return QStringLiteral("%1m %2s left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1h %2m left").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> timeLeftEstimate(double seconds)
{
    constexpr double century = 100.0 * 365.25 * 24 * 3600;
    // NaN and negatives fail the first test, infinity and anything over a century fail the second;
    // 12.9 becomes 12.
    if (!(seconds >= 0) || !(seconds <= century))
        return std::nullopt;
    return qint64(seconds);
}

QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString clean = QDir::cleanPath(path);
    // A home of "/" (size 1) is skipped, since every absolute path lies under it. With home
    // /home/ann, /home/ann/Pictures gives "~/Pictures" and /home/ann gives "~".
    if (home.size() > 1 && folderpaths::isAtOrBelow(clean, home))
        return QLatin1Char('~') + clean.mid(home.size());
    return clean;
}

QString abbreviatingHomeIn(const QString &text)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home.size() <= 1)
        return text;
    // A path ends at the end of the text, or goes on below the home folder; what else follows it
    // in a message is punctuation or a space.
    static const QString endsPath = QStringLiteral(":;,)\"'\u201d\u2019");
    const auto pathGoesOn = [&text](qsizetype at) {
        if (at >= text.size())
            return false;
        const QChar next = text.at(at);
        return next != u'/' && !next.isSpace() && !endsPath.contains(next);
    };
    const auto startsPath = [&text](qsizetype at) {
        return at == 0 ||
               (text.at(at - 1) != u'/' && !text.at(at - 1).isLetterOrNumber() &&
                text.at(at - 1) != u'.' && text.at(at - 1) != u'_' && text.at(at - 1) != u'-');
    };
    QString result;
    qsizetype from = 0;
    // An occurrence is replaced only where it both starts a path (text start, or preceded by none
    // of slash, letter, digit, dot, underscore or hyphen) and ends one. So in "at /home/annx" with
    // home /home/ann, the following "x" keeps the text as it is. Unreplaced text is copied from
    // `from` up to each match.
    for (qsizetype at = text.indexOf(home); at >= 0; at = text.indexOf(home, at + 1)) {
        const qsizetype end = at + home.size();
        if (!startsPath(at) || pathGoesOn(end))
            continue;
        result += text.mid(from, at - from) + QLatin1Char('~');
        from = end;
    }
    return result + text.mid(from);
}
