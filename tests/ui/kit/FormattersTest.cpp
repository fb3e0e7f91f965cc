/*
 * Tests the kit's formatters with tables of inputs and expected texts. formatSpeed turns a byte
 * rate into ByteCountFormatter text plus "/s", and shows a dash for zero, negative, non-finite or
 * out-of-range rates. formatTimeLeft writes seconds as seconds, minutes and seconds, or hours and
 * minutes, with negatives clamped to zero. timeLeftEstimate truncates a double to whole seconds or
 * gives no value. abbreviatingHomeIn replaces the home folder with "~" wherever it stands as a
 * whole path inside message text.
 */
#include "ui/kit/Formatters.h"

#include "model/ByteCountFormatter.h"

#include <QDir>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(FormatSpeed, TextsForRates)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        QString text;
    } cases[] = {
        {0, QStringLiteral("—")},
        {-5, QStringLiteral("—")},
        {std::nan(""), QStringLiteral("—")},
        {-inf, QStringLiteral("—")},
        // Not finite or beyond any byte count: no rate, never an integer conversion.
        {inf, QStringLiteral("—")},
        {9223372036854775808.0, QStringLiteral("—")},
        {1e300, QStringLiteral("—")},
        {0.5, ByteCountFormatter::format(0) + QStringLiteral("/s")},
        {1500000.9, ByteCountFormatter::format(1500000) + QStringLiteral("/s")},
        {1500000.9, QStringLiteral("1.5 MB/s")},
        {999, QStringLiteral("999 bytes/s")},
        {9.2e18, ByteCountFormatter::format(qint64(9.2e18)) + QStringLiteral("/s")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatSpeed(c.rate), c.text) << c.rate;
}

TEST(FormatTimeLeft, TextsForSeconds)
{
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {0, "0s left"},         {59, "59s left"},         {60, "1m 00s left"},
        {65, "1m 05s left"},    {3599, "59m 59s left"},   {3600, "1h 00m left"},
        {3659, "1h 00m left"},  {90000, "25h 00m left"},  {-1, "0s left"},
        {std::numeric_limits<qint64>::min(), "0s left"},
        {std::numeric_limits<qint64>::max(), "2562047788015215h 30m left"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatTimeLeft(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TimeLeftEstimate, NoEstimateForValuesThatAreNoTime)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(timeLeftEstimate(0), 0);
    // The value is truncated, not rounded: 65.9 gives 65.
    EXPECT_EQ(timeLeftEstimate(65.9), 65);
    EXPECT_EQ(timeLeftEstimate(90000), 90000);
    // Large values give no estimate even at 4e18, which still fits in a qint64.
    for (const double none : {std::nan(""), inf, -inf, -1.0, 1e300, 4e9 * 1e9})
        EXPECT_FALSE(timeLeftEstimate(none).has_value()) << none;
}

TEST(AbbreviatingHomeIn, PathsInTheHomeFolderReadWithATilde)
{
    // The home path is cleaned so the expected texts carry no trailing or doubled separator.
    const QString home = QDir::cleanPath(QDir::homePath());
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Couldn't create destination folder ") + home +
             QStringLiteral("/Shoots/card: Permission denied"),
         QStringLiteral("Couldn't create destination folder ~/Shoots/card: Permission denied")},
        {QStringLiteral("Couldn't create the file \u201c") + home + QStringLiteral("/a.jpg\u201d"),
         QStringLiteral("Couldn't create the file \u201c~/a.jpg\u201d")},
        {home, QStringLiteral("~")},
        {home + QStringLiteral(": gone"), QStringLiteral("~: gone")},
        {QStringLiteral("from ") + home + QStringLiteral("/x to ") + home + QStringLiteral("/y"),
         QStringLiteral("from ~/x to ~/y")},
        // A sibling that only begins with the home folder's name, and a path that holds it further
        // down, are other folders.
        {home + QStringLiteral("x/Shoots"), home + QStringLiteral("x/Shoots")},
        {QStringLiteral("/mnt") + home + QStringLiteral("/Shoots"),
         QStringLiteral("/mnt") + home + QStringLiteral("/Shoots")},
        {QStringLiteral("/media/backup: No such file or directory"),
         QStringLiteral("/media/backup: No such file or directory")},
    };
    // Each occurrence is replaced, so both paths in "from … to …" are shortened.
    for (const auto &c : cases)
        EXPECT_EQ(abbreviatingHomeIn(c.text), c.shown) << c.text.toStdString();
}
