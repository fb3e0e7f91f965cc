#pragma once

// The manifest file's text: a header naming the hash column, then "path,bytes,hash" rows, each
// ending in LF. A path holding a comma, a double quote or a line break is quoted with its inner
// quotes doubled, so every path reads back exactly; other paths stand bare.
// A manifest in which some copy was saved under a renamed "-2", "-3"… name has a fourth column,
// "saved as", named in its header and present in every row: that copy's path relative to its
// destination folder, quoted by the same rule, empty for the copies that kept their planned name.
// Every other manifest is the three-column form, and readers of that form take the first three
// fields of a four-column row as they always did.

#include "history/HistoryError.h"
#include "history/ManifestEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class ManifestCsv {
public:
    struct Reading {
        QList<ManifestEntry> entries;
        int skippedLines = 0; // rows that held no entry (no separator, no closing quote)
        std::optional<HistoryError> error; // set by callers that read a file and could not
    };

    // "path,bytes," and the hash column: "xxhash64" or "sha-256" for the hashing modes, a note
    // for everything else (an unknown mode verifies by size).
    static QString header(const QString &verifyMode);

    // The whole file, UTF-8, header included.
    static QByteArray write(const QString &verifyMode, const QList<ManifestEntry> &entries);

    // Reads a whole manifest text: the first line is the header whatever it says; every line
    // break (LF, CR, VT, FF, NEL, LS, PS) ends a row except inside a quoted path, so CR LF files
    // read like LF ones. A size that is not a plain decimal integer reads as 0. The fourth field is
    // read only when the header names the "saved as" column.
    static Reading read(QStringView text);
    // The same rows handed over one at a time, none kept: a large manifest then costs its text
    // and one row. Returns the number of skipped lines.
    static int forEachEntry(QStringView text, const std::function<void(ManifestEntry &&)> &take);
};
