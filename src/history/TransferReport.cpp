/*
 * Builds the HTML transfer report as one string from a record and its manifest rows. The main html
 * overload walks the rows twice through a caller-supplied visitor: first to total the source size
 * and estimate the row text, then to append the table into a buffer reserved from that estimate.
 * Every inserted record or file text passes through the shared escaper. Small helpers produce the
 * status, mirror, cloud and file-list sections in page order.
 */
#include "history/TransferReport.h"

#include "model/ByteCountFormatter.h"
#include "model/VerifyMode.h"

#include <QLocale>
#include <QStringView>

#include <cmath>

namespace {

// Each rule is written on its own line inside the page's style element, indented by two spaces, so
// the report needs no external sheet.
const QString kStyleRules[] = {
    QStringLiteral(":root { --coral: #EE7D5C; }"),
    QStringLiteral("body { font: 13px/1.5 -apple-system, 'Helvetica Neue', sans-serif; color: "
                   "#222; margin: 40px auto; max-width: 800px; padding: 0 20px; }"),
    QStringLiteral("h1 { font-size: 26px; font-weight: 800; margin: 0; }"),
    QStringLiteral("h1 span { color: var(--coral); }"),
    QStringLiteral(".sub { color: #777; margin: 4px 0 24px; }"),
    QStringLiteral(".card { border: 1px solid rgba(238,125,92,.35); border-radius: 12px; padding: "
                   "18px 20px; margin-bottom: 24px; background: rgba(238,125,92,.05); }"),
    QStringLiteral(".stat { margin: 3px 0; }"),
    QStringLiteral(".ok { color: #2E9E4F; font-weight: 700; }"),
    QStringLiteral(".bad { color: #D63B30; font-weight: 700; }"),
    QStringLiteral("table { border-collapse: collapse; width: 100%; font-size: 11.5px; }"),
    QStringLiteral("th { text-align: left; color: #999; font-size: 10px; text-transform: "
                   "uppercase; letter-spacing: .08em; border-bottom: 2px solid "
                   "rgba(238,125,92,.4); padding: 6px 8px; }"),
    QStringLiteral("td { border-bottom: 1px solid #eee; padding: 5px 8px; }"),
    QStringLiteral("td.num { text-align: right; white-space: nowrap; }"),
    QStringLiteral("td.hash { font-family: ui-monospace, monospace; font-size: 10.5px; color: "
                   "#666; }"),
    QStringLiteral(".footer { color: #aaa; font-size: 11px; margin-top: 28px; }"),
    QStringLiteral("@media print { body { margin: 0 auto; } }"),
};

// Caps both the failed-file list and the left-in-place list; the rest is summed in one closing
// item.
constexpr qsizetype kFailedFilesShown = 100;

QString escapedBytes(qint64 bytes)
{
    return TransferReport::escapeHTML(ByteCountFormatter::format(bytes));
}

QString escapedJoined(const QStringList &texts, const QString &separator)
{
    QStringList escaped;
    escaped.reserve(texts.size());
    for (const QString &text : texts)
        escaped.append(TransferReport::escapeHTML(text));
    return escaped.join(separator);
}

// Returns the class name and the status text together: the caller has already opened the class
// attribute, and the quote and bracket inside each string close it. Success wins over a failure
// text, which wins over the bare failed count.
QString statusSpan(const OffloadRecord &record)
{
    if (record.success)
        return QStringLiteral("ok\">Complete — every file verified");
    if (record.failureText)
        return QStringLiteral("bad\">Failed — ") + TransferReport::escapeHTML(*record.failureText);
    return QStringLiteral("bad\">Completed with %1 failure(s)").arg(record.failedCount);
}

// No mirrors give nothing; one gives "1 mirror copy", two give "2 mirror copies", with the escaped
// paths joined by middle dots.
QString mirrorLine(const QStringList &mirrors)
{
    if (mirrors.isEmpty())
        return {};
    return QStringLiteral("<div class=\"stat\"><b>%1</b> mirror cop%2: %3</div>")
        .arg(QString::number(mirrors.size()),
             mirrors.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"),
             escapedJoined(mirrors, QStringLiteral(" · ")));
}

// The separator closes and reopens the bold tag, so each cloud name is bold on its own; each
// warning gets its own line in the failure style.
QString cloudLines(const OffloadRecord &record)
{
    QString lines;
    if (record.cloudNames && !record.cloudNames->isEmpty()) {
        lines += QStringLiteral("<div class=\"stat\">Cloud: uploaded to <b>") +
                 escapedJoined(*record.cloudNames, QStringLiteral("</b>, <b>")) +
                 QStringLiteral("</b></div>");
    }
    for (const QString &warning : record.cloudWarnings.value_or(QStringList())) {
        lines += QStringLiteral("<div class=\"stat bad\">Cloud: ") +
                 TransferReport::escapeHTML(warning) + QStringLiteral("</div>");
    }
    return lines;
}

// A titled list of files, the first hundred of them, in the title's colour.
QString fileListBlock(const QString &title, const char *colour,
                      const std::optional<QStringList> &files)
{
    // With 250 files the block lists the first 100 and ends with "… and 150 more". Title and
    // colour go in unescaped; both shown callers pass fixed literals.
    if (!files || files->isEmpty())
        return {};
    QString block = QStringLiteral("<h2 style=\"font-size:15px;color:%1;margin:26px 0 8px\">%2</h2>"
                                   "<ul style=\"margin:0;padding-left:18px\">")
                        .arg(QLatin1String(colour), title);
    for (const QString &file : files->mid(0, kFailedFilesShown))
        block +=
            QStringLiteral("<li>") + TransferReport::escapeHTML(file) + QStringLiteral("</li>");
    if (files->size() > kFailedFilesShown)
        block += QStringLiteral("<li>… and %1 more</li>").arg(files->size() - kFailedFilesShown);
    return block + QStringLiteral("</ul>");
}

QString failedFilesBlock(const std::optional<QStringList> &failedFiles)
{
    return fileListBlock(QStringLiteral("Failed files"), "#D63B30", failedFiles);
}

// What a two-way sync left as it was on purpose (changed on both sides, or newer there).
QString leftInPlaceBlock(const std::optional<QStringList> &skippedReasons)
{
    return fileListBlock(QStringLiteral("Left in place"), "#B8691E", skippedReasons);
}

// Appends `text` with "&", "<" and ">" as entities, copying the runs between them whole.
void appendEscaped(QString &out, QStringView text)
{
    // For "a<b&c" the loop appends "a", "&lt;", "b", "&amp;", then the tail "c" after the loop;
    // text with none of the three characters is appended in one piece.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const QLatin1String entity = c == u'&'   ? QLatin1String("&amp;")
                                     : c == u'<' ? QLatin1String("&lt;")
                                     : c == u'>' ? QLatin1String("&gt;")
                                                 : QLatin1String();
        if (entity.isEmpty())
            continue;
        out.append(text.mid(runStart, i - runStart));
        out.append(entity);
        runStart = i + 1;
    }
    out.append(text.mid(runStart));
}

// The characters a table row adds besides its path and hash: the tags, the byte text and the
// line feed.
constexpr qsizetype kRowMarkup = 96;

// The table rows go straight into the page: a manifest of tens of thousands of rows then costs
// one buffer, sized up front, instead of a string per row, a joined copy and the page's copy.
void appendRow(QString &page, const ManifestEntry &entry, bool hashed, bool first)
{
    // Rows are separated by line feeds, not ended by them; html writes its own line feed after the
    // last row.
    if (!first)
        page += QLatin1Char('\n');
    page += QLatin1String("<tr><td>");
    appendEscaped(page, entry.path);
    page += QLatin1String("</td><td class=\"num\">");
    appendEscaped(page, ByteCountFormatter::format(entry.size));
    page += QLatin1String("</td>");
    // The hash cell exists only in hashed modes, matching the header column html writes; a row
    // with no digest in such a mode shows an em dash.
    if (hashed) {
        page += QLatin1String("<td class=\"hash\">");
        if (entry.hash)
            appendEscaped(page, *entry.hash);
        else
            page += QStringLiteral("—");
        page += QLatin1String("</td>");
    }
    page += QLatin1String("</tr>");
}

} // namespace

QString TransferReport::escapeHTML(const QString &text)
{
    QString escaped;
    // Reserving the input length gives a lower bound, since each entity only lengthens the text.
    escaped.reserve(text.size());
    appendEscaped(escaped, text);
    return escaped;
}

QString TransferReport::transferDurationText(double seconds)
{
    // 2^63 is exactly representable; anything at or beyond it has no 64-bit whole-second form.
    constexpr double kLimit = 9223372036854775808.0;
    // Worked: 62.9 truncates to 62 and gives "1m 2s", 3725 gives "62m 5s", and -5.5 truncates to
    // -5 and, being under 60, gives "-5s".
    if (!std::isfinite(seconds) || std::trunc(seconds) >= kLimit || std::trunc(seconds) < -kLimit)
        return QStringLiteral("—");
    const qint64 s = static_cast<qint64>(std::trunc(seconds));
    if (s > 59)
        return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1s").arg(s);
}

QString TransferReport::dateText(const QDateTime &date)
{
    const QLocale locale;
    // The locale's long date format and short time format are joined by one space into a single
    // pattern, applied after converting to local time.
    return locale.toString(date.toLocalTime(), locale.dateFormat(QLocale::LongFormat) +
                                                   QLatin1Char(' ') +
                                                   locale.timeFormat(QLocale::ShortFormat));
}

QString TransferReport::html(const OffloadRecord &record, const QList<ManifestEntry> &manifest,
                             const QDateTime &generatedAt)
{
    // Adapts the list to the visitor form; the lambda holds the list by reference, which works
    // because the visitor is only called during this call.
    return html(
        record,
        [&manifest](const RowVisitor &visit) {
            for (const ManifestEntry &entry : manifest)
                visit(entry);
        },
        generatedAt);
}

QString TransferReport::html(const OffloadRecord &record,
                             const std::function<void(const RowVisitor &)> &forEachRow,
                             const QDateTime &generatedAt)
{
    const VerifyMode mode = record.effectiveVerifyMode();
    const QString modeName = displayName(mode);
    const bool hashed = mode != VerifyMode::size;
    const QString folderName = escapeHTML(record.folderName);
    // The source's size is its files' once; the record's bytes count each destination's copy.
    qint64 sourceBytes = 0;
    // The first pass also estimates the table's size: per row, the fixed markup allowance plus the
    // path and hash lengths.
    qsizetype rows = 0;
    qsizetype rowCharacters = 0;
    forEachRow([&](const ManifestEntry &entry) {
        sourceBytes += entry.size;
        ++rows;
        rowCharacters += kRowMarkup + entry.path.size() + (entry.hash ? entry.hash->size() : 0);
    });
    // Without a manifest only the written figure is known, and it says what it counts.
    const bool sourceKnown = rows > 0 || record.fileCount == 0;

    QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n"
                                  "<title>Transfer report — ") +
                   folderName + QStringLiteral("</title>\n<style>\n");
    for (const QString &rule : kStyleRules)
        page += QStringLiteral("  ") + rule + QLatin1Char('\n');
    page += QStringLiteral("</style></head><body>\n<h1>Transfer report<span>.</span></h1>\n"
                           "<div class=\"sub\">") +
            folderName + QStringLiteral(" — ") + escapeHTML(dateText(record.date));
    page += QStringLiteral("</div>\n<div class=\"card\">\n  <div class=\"stat\">Status: <span "
                           "class=\"") +
            statusSpan(record);
    page += QStringLiteral("</span></div>\n  <div class=\"stat\"><b>") +
            QString::number(record.fileCount) + QStringLiteral("</b> files · <b>") +
            (sourceKnown ? escapedBytes(sourceBytes) : escapeHTML(record.bytesWrittenText())) +
            QStringLiteral("</b> · copied from <b>") + escapeHTML(record.sourceName) +
            QStringLiteral("</b> in ") + transferDurationText(record.duration);
    // With the source size in the headline, the written figure follows only when there are
    // mirrors; without a manifest it has already taken the source size's place.
    if (sourceKnown && !record.mirrorPaths.isEmpty())
        page += QStringLiteral(" · ") + escapeHTML(record.bytesWrittenText());
    page += QStringLiteral("</div>\n  <div class=\"stat\">Destination: ") +
            escapeHTML(record.destinationPath) + QStringLiteral("</div>\n  ");
    page += mirrorLine(record.mirrorPaths) + QStringLiteral("\n  ") + cloudLines(record);
    page += QStringLiteral("\n  <div class=\"stat\">Verification: ") + modeName;
    if (record.skippedCount >= 1) {
        page += QStringLiteral(" · %1 file(s) already present and verified in place")
                    .arg(record.skippedCount);
    }
    page += QStringLiteral("</div>\n</div>\n") + failedFilesBlock(record.failedFiles) +
            leftInPlaceBlock(record.skippedReasons);
    page += QStringLiteral("\n<table><thead><tr><th>File</th><th "
                           "style=\"text-align:right\">Size</th>");
    if (hashed)
        page += QStringLiteral("<th>") + modeName + QStringLiteral("</th>");
    page += QStringLiteral("</tr></thead>\n<tbody>\n");
    // The reservation covers the row estimate plus 512 characters for the closing tags and footer,
    // so in the usual case the second pass appends rows without regrowing the buffer.
    page.reserve(page.size() + rowCharacters + 512);
    bool first = true;
    // The second pass should hand over the same rows in the same order as the first, or the totals
    // heading the page will not match the table.
    forEachRow([&](const ManifestEntry &entry) {
        appendRow(page, entry, hashed, first);
        first = false;
    });
    page += QStringLiteral("\n</tbody></table>\n<div class=\"footer\">Generated by Tarnwick Copy "
                           "on ") +
            escapeHTML(dateText(generatedAt)) + QStringLiteral(".</div>\n</body></html>");
    return page;
}
