/*
 * Pins down the text ByteCountFormatter::format gives: decimal units of 1000, a fixed text for
 * zero, singular and plural bytes, whole kilobytes, and one decimal from megabytes up with a
 * trailing zero dropped. Rounding is half-up and moves to the next unit on reaching 1000.
 * Negatives mirror positives down to the qint64 limits.
 */
#include "model/ByteCountFormatter.h"

#include <gtest/gtest.h>
#include <limits>

TEST(ByteCountFormatter, FileStyleDecimalUnits)
{
    struct Case {
        qint64 bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounds to 1000 KB, so it moves up a unit
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {1'449'999, "1.4 MB"},
        {1'450'000, "1.5 MB"},
        {2'000'000, "2 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {24'600'000'000, "24.6 GB"},
        {64'000'000'000, "64 GB"},
        {12'345'678'901'234, "12.3 TB"},
        {1'000'000'000'000'000, "1 PB"},
        {std::numeric_limits<qint64>::max(), "9.2 EB"},
        {-1, "-1 byte"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<qint64>::min(), "-9.2 EB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ByteCountFormatter::format(c.bytes).toStdString(), c.text) << c.bytes;
}
