#pragma once

// The one byte-count text of the system: file style, decimal units ("1.5 MB", "24.6 GB").
// Qt's QLocale::formattedDataSize writes "1.50 MB", so every view formats through here.

#include <QString>

class ByteCountFormatter {
public:
    // 0 gives "Zero KB"; below 1000 bytes the count is spelt out ("1 byte", "999 bytes");
    // KB are whole numbers; MB and larger units carry at most one decimal, without a trailing
    // zero. A count that rounds up to 1000 of a unit moves to the next unit ("1 MB", not
    // "1000 KB"). Negative counts keep their sign. The decimal mark follows the default locale.
    static QString format(qint64 byteCount);
};
