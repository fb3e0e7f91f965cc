#pragma once

// The HTML transfer report: one self-contained page (own style sheet, no script, image or link)
// that sums up a transfer and lists every file with its size and hash.

#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TransferReport {
public:
    // The whole document. `generatedAt` is the moment named in the footer.
    static QString html(const OffloadRecord &record, const QList<ManifestEntry> &manifest,
                        const QDateTime &generatedAt);
    // The same page from rows that are read as it is written: `forEachRow` hands every row of the
    // manifest, in order, to the function it is given, and is called twice (the totals that head
    // the page, then the table). No list of the rows is kept, so a stored manifest of tens of
    // thousands of rows costs its text and the page, not a copy of every row besides.
    using RowVisitor = std::function<void(const ManifestEntry &)>;
    static QString html(const OffloadRecord &record,
                        const std::function<void(const RowVisitor &)> &forEachRow,
                        const QDateTime &generatedAt);

    // "&", "<" and ">" as entities. Every text the page inserts stands in element content,
    // where quotes need no escaping, so they are left as they are.
    static QString escapeHTML(const QString &text);

    // Whole seconds, truncated: "59s", "1m 0s", "62m 5s" (no hour unit). A duration that is no
    // finite number or does not fit in 64 bits gives "—".
    static QString transferDurationText(double seconds);

    // Long date and short time in the default locale, in local time.
    static QString dateText(const QDateTime &date);
};
