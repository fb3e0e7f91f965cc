/*
 * Checks the CSV manifest of copied files through ManifestCsv: the header named for each verify
 * mode, the bytes that write produces, and how read turns text back into entries and a count of
 * skipped lines. Paths holding commas, quotes or line breaks must survive a write-then-read round
 * trip exactly. Older rows with bare quotes must still read line by line. A fourth "saved as"
 * field is honoured only when the header names that column.
 */
#include "history/ManifestCsv.h"

#include <gtest/gtest.h>

namespace {

// Thin wrapper so the reading tests all go through the same call with a QString.
ManifestCsv::Reading readText(const QString &text)
{
    return ManifestCsv::read(text);
}

// Gives gtest failure messages a std::string of the text, with HTML special characters escaped.
std::string show(const QString &text)
{
    return text.toHtmlEscaped().toStdString();
}

} // namespace

// Only "xxhash" and "checksum" get their own hash column name; the unknown mode "md5" and the
// empty mode fall back to the size header.
TEST(ManifestCsv, HeaderNamesTheHashColumn)
{
    const std::pair<const char *, const char *> cases[] = {
        {"size", "path,bytes,hash (verification was by size)"},
        {"xxhash", "path,bytes,xxhash64"},
        {"checksum", "path,bytes,sha-256"},
        {"md5", "path,bytes,hash (verification was by size)"},
        {"", "path,bytes,hash (verification was by size)"},
    };
    for (const auto &[mode, header] : cases)
        EXPECT_EQ(ManifestCsv::header(QString::fromUtf8(mode)).toStdString(), header) << mode;
}

// Plain paths, including non-ASCII ones, go out unquoted as UTF-8. A path with a comma is quoted.
// A missing hash leaves an empty third field. A negative size is written as it stands.
TEST(ManifestCsv, WritesOrdinaryRowsBare)
{
    const QList<ManifestEntry> entries = {
        {QStringLiteral("DCIM/IMG_0001.CR3"), 12, QStringLiteral("ef46db3751d8e999")},
        {QStringLiteral("Müller 日本.jpg"), -5, std::nullopt},
        {QStringLiteral("a,b.jpg"), 0, QStringLiteral("ff")},
    };
    EXPECT_EQ(ManifestCsv::write(QStringLiteral("xxhash"), entries),
              QByteArray("path,bytes,xxhash64\n"
                         "DCIM/IMG_0001.CR3,12,ef46db3751d8e999\n"
                         "M\xc3\xbcller \xe6\x97\xa5\xe6\x9c\xac.jpg,-5,\n"
                         "\"a,b.jpg\",0,ff\n"));
    // With no entries the output is still the header line with its LF.
    EXPECT_EQ(ManifestCsv::write(QStringLiteral("size"), {}),
              QByteArray("path,bytes,hash (verification was by size)\n"));
}

// Doubled quotes, LF, CR and U+2028 each force a path into quotes. Line breaks stay inside the
// quoted field rather than being escaped.
TEST(ManifestCsv, QuotesPathsWithQuotesAndLineBreaks)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("a\"b.jpg"), "\"a\"\"b.jpg\",1,\n"},
        {QStringLiteral("a,\"b\".jpg"), "\"a,\"\"b\"\".jpg\",1,\n"},
        {QStringLiteral("two\nlines.jpg"), "\"two\nlines.jpg\",1,\n"},
        {QStringLiteral("cr\r.jpg"), "\"cr\r.jpg\",1,\n"},
        {QStringLiteral("ls\u2028.jpg"), "\"ls\xe2\x80\xa8.jpg\",1,\n"},
    };
    for (const auto &[path, row] : cases) {
        // One entry of size 1 with no hash, so each expected row ends in ",1,".
        const QByteArray written = ManifestCsv::write(QStringLiteral("size"), {{path, 1, {}}});
        // Drops everything up to the header's LF. The header holds no line break, so what remains
        // is exactly the row, even when the path itself spans lines.
        EXPECT_EQ(written.mid(written.indexOf('\n') + 1), row) << show(path);
    }
}

// Each awkward path must read back identical in every mode, with no line skipped.
TEST(ManifestCsv, EveryPathReadsBackExactly)
{
    const QString paths[] = {
        QStringLiteral("DCIM/100CANON/IMG_0001.CR3"),
        QStringLiteral("a,b.jpg"),
        QStringLiteral("a\"b.jpg"),
        QStringLiteral("\"quoted\".jpg"),
        QStringLiteral("\"lead.jpg"),
        QStringLiteral("trail\""),
        QStringLiteral("\"\""),
        QStringLiteral("a,\"b\",c.jpg"),
        QStringLiteral("\",\""),
        QStringLiteral("line\nbreak.jpg"),
        QStringLiteral("crlf\r\n.jpg"),
        QStringLiteral("\ntrailing\n"),
        QStringLiteral("tab\tvt\u000bff\u000c.jpg"),
        QStringLiteral("nel\u0085ls\u2028ps\u2029.jpg"),
        QStringLiteral(" spaced , out .jpg "),
        QStringLiteral("Müller/日本/😀.heic"),
        QString(),
        // Very long names: a path of many full-length components, and one long hostile name.
        (QString(255, QLatin1Char('n')) + QLatin1Char('/')).repeated(64) + QStringLiteral("x.CR3"),
        QStringLiteral("a,\"b\"\u2028c\r\n").repeated(5000),
    };
    // The "size" mode is checked alongside the two hashing modes.
    for (const char *mode : {"size", "xxhash", "checksum"}) {
        QList<ManifestEntry> entries;
        // Sizes start at -3 and rise by one per path, so negative, zero and positive sizes are all
        // exercised. The first entry gets -3 * 1'000'003 = -3000009.
        qint64 size = -3;
        for (const QString &path : paths) {
            std::optional<QString> hash;
            // Under "size" no hash is set, so the expected entry holds nullopt and the read must
            // give nullopt back too.
            if (QLatin1String(mode) != QLatin1String("size"))
                hash = QString::number(size * 7919, 16);
            entries.append({path, size++ * 1'000'003, hash});
        }
        const QByteArray written = ManifestCsv::write(QString::fromUtf8(mode), entries);
        // The written bytes are decoded as UTF-8 before reading, as a file's text would be.
        const ManifestCsv::Reading read = ManifestCsv::read(QString::fromUtf8(written));
        EXPECT_EQ(read.skippedLines, 0) << mode;
        // ASSERT stops the mode here if the counts differ, before the loop indexes read.entries.
        ASSERT_EQ(read.entries.size(), entries.size()) << mode;
        for (qsizetype i = 0; i < entries.size(); ++i)
            EXPECT_EQ(read.entries[i], entries[i]) << mode << " " << show(entries[i].path);
    }
}

// Pins the lenient rules for a single row that follows a header line. Rows with fewer than two
// fields are skipped. A size that does not parse as a plain qint64 becomes 0 but keeps the entry.
// Fields after the third are ignored.
TEST(ManifestCsv, ReadsLinesAsTheyHaveAlwaysBeenRead)
{
    // entry says whether the line must yield one entry (and no skip) or be skipped and counted.
    struct Case {
        QString line;
        bool entry;
        QString path;
        qint64 size;
        std::optional<QString> hash;
    };
    // A leading '+' is accepted, but a leading space, a lone '-' and Arabic-Indic digits all give
    // 0. 9223372036854775807 and -9223372036854775808 read exactly, while one past the maximum
    // overflows to 0.
    const Case cases[] = {
        {QStringLiteral("x.jpg"), false, {}, 0, {}},
        {QStringLiteral("x.jpg,12"), true, QStringLiteral("x.jpg"), 12, {}},
        {QStringLiteral("x.jpg,abc,ff"), true, QStringLiteral("x.jpg"), 0, QStringLiteral("ff")},
        {QStringLiteral("x.jpg,12,,extra"), true, QStringLiteral("x.jpg"), 12, {}},
        {QStringLiteral("x.jpg,-5,ff"), true, QStringLiteral("x.jpg"), -5, QStringLiteral("ff")},
        {QStringLiteral("x.jpg,+7,ff"), true, QStringLiteral("x.jpg"), 7, QStringLiteral("ff")},
        {QStringLiteral("x.jpg, 12,ff"), true, QStringLiteral("x.jpg"), 0, QStringLiteral("ff")},
        {QStringLiteral("x.jpg,-,ff"), true, QStringLiteral("x.jpg"), 0, QStringLiteral("ff")},
        {QStringLiteral("x.jpg,9223372036854775807,"),
         true,
         QStringLiteral("x.jpg"),
         std::numeric_limits<qint64>::max(),
         {}},
        {QStringLiteral("x.jpg,9223372036854775808,"), true, QStringLiteral("x.jpg"), 0, {}},
        {QStringLiteral("x.jpg,-9223372036854775808,"),
         true,
         QStringLiteral("x.jpg"),
         std::numeric_limits<qint64>::min(),
         {}},
        {QStringLiteral("x.jpg,١٢,"), true, QStringLiteral("x.jpg"), 0, {}}, // Arabic digits
        {QStringLiteral("\"a,b.jpg\",12,ff"), true, QStringLiteral("a,b.jpg"), 12,
         QStringLiteral("ff")},
        // Bare quotes that older files hold: inside a path, or opening one without a comma.
        {QStringLiteral("a\"b.jpg,3,ff"), true, QStringLiteral("a\"b.jpg"), 3,
         QStringLiteral("ff")},
        {QStringLiteral("\"ab.jpg,3,ff"), true, QStringLiteral("\"ab.jpg"), 3,
         QStringLiteral("ff")},
        // A closing quote that ends the line leaves no size.
        {QStringLiteral("\"x.jpg\""), false, {}, 0, {}},
    };
    for (const Case &c : cases) {
        // The first line is consumed as the header, so each case is the only data row.
        const ManifestCsv::Reading read = readText(QStringLiteral("header\n") + c.line + '\n');
        ASSERT_EQ(read.entries.size(), c.entry ? 1 : 0) << show(c.line);
        EXPECT_EQ(read.skippedLines, c.entry ? 0 : 1) << show(c.line);
        if (c.entry) {
            EXPECT_EQ(read.entries[0], (ManifestEntry{c.path, c.size, c.hash})) << show(c.line);
        }
    }
}

// Each bare opening quote must stay on its own line rather than open a field across the following
// rows.
TEST(ManifestCsv, OlderBareQuotesStayOnTheirLine)
{
    // A legacy row opening with a bare quote must not swallow the rows after it.
    const ManifestCsv::Reading read =
        readText(QStringLiteral("h\n\"ab.jpg,1,\nc\"d.jpg,2,\n\"e.jpg,3,\nf.jpg,4,\n"));
    // All four rows are kept, none merged or skipped.
    ASSERT_EQ(read.entries.size(), 4);
    EXPECT_EQ(read.entries[0].path, QStringLiteral("\"ab.jpg"));
    EXPECT_EQ(read.entries[1].path, QStringLiteral("c\"d.jpg"));
    EXPECT_EQ(read.entries[2].path, QStringLiteral("\"e.jpg"));
    EXPECT_EQ(read.entries[3], (ManifestEntry{QStringLiteral("f.jpg"), 4, std::nullopt}));
}

// CRLF reads the same as LF, and a missing final LF loses no row. Empty text, a header alone, and
// trailing blank lines yield nothing and count no skipped lines.
TEST(ManifestCsv, LineEndsHeadersAndEmptyTexts)
{
    const QString lf = QStringLiteral("path,bytes,xxhash64\na.jpg,1,aa\n\"b,c.jpg\",2,bb\n");
    QString crlf = lf;
    // Every LF becomes CRLF, including the one after the header and the one inside no quoted
    // field.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const ManifestCsv::Reading fromLf = readText(lf);
    const ManifestCsv::Reading fromCrlf = readText(crlf);
    ASSERT_EQ(fromLf.entries.size(), 2);
    EXPECT_EQ(fromCrlf.entries, fromLf.entries);
    EXPECT_EQ(fromCrlf.skippedLines, 0);
    // chopped(1) removes the final LF, so the last row ends at the end of the text.
    EXPECT_EQ(readText(lf.chopped(1)).entries, fromLf.entries); // no final LF

    // The last text ends in a blank CRLF line, which must not be counted as skipped.
    for (const QString &text :
         {QString(), QStringLiteral("path,bytes,sha-256"), QStringLiteral("path,bytes,sha-256\n"),
          QStringLiteral("path,bytes,sha-256\r\n\r\n")}) {
        const ManifestCsv::Reading read = readText(text);
        EXPECT_TRUE(read.entries.isEmpty()) << show(text);
        EXPECT_EQ(read.skippedLines, 0) << show(text);
    }
}

// Of six lines after the header, "no separator" and the fully quoted "\"closed\"" are skipped. The
// other three, including the unterminated last line, are read.
TEST(ManifestCsv, BrokenRowsAreSkippedAndCounted)
{
    const ManifestCsv::Reading read = readText(
        QStringLiteral("h\nok.jpg,1,\nno separator\n\"unclosed,2,\n\"closed\"\nlast.jpg,3,ff"));
    ASSERT_EQ(read.entries.size(), 3);
    EXPECT_EQ(read.entries[0].path, QStringLiteral("ok.jpg"));
    // An unclosed quote at the end of the text is read as a bare path up to its comma.
    EXPECT_EQ(read.entries[1], (ManifestEntry{QStringLiteral("\"unclosed"), 2, std::nullopt}));
    EXPECT_EQ(read.entries[2],
              (ManifestEntry{QStringLiteral("last.jpg"), 3, QStringLiteral("ff")}));
    // Two skipped lines: the one with no comma and the closed quote that leaves no size.
    EXPECT_EQ(read.skippedLines, 2);
}

// One renamed entry makes the writer add a "saved as" header column and a fourth field to every
// row. It is empty for entries that kept their name.
TEST(ManifestCsv, ARenamedCopyAddsTheSavedAsColumnToEveryRow)
{
    QList<ManifestEntry> entries = {
        {QStringLiteral("DCIM/A.JPG"), 5, QStringLiteral("aa")},
        {QStringLiteral("DCIM/B.JPG"), 6, QStringLiteral("bb"), QStringLiteral("DCIM/B-2.JPG")},
    };
    const QByteArray written = ManifestCsv::write(QStringLiteral("xxhash"), entries);
    EXPECT_EQ(written, QByteArray("path,bytes,xxhash64,saved as\n"
                                  "DCIM/A.JPG,5,aa,\n"
                                  "DCIM/B.JPG,6,bb,DCIM/B-2.JPG\n"));
    // The empty fourth field of A reads back as nullopt, matching the entry as given.
    EXPECT_EQ(ManifestCsv::read(QString::fromUtf8(written)).entries, entries);

    // A reader that knows three columns takes the first three fields as before.
    QString asThreeColumns = QString::fromUtf8(written);
    // Dropping the column from the header alone makes the reader ignore the fourth field on each
    // row.
    asThreeColumns.replace(QStringLiteral(",saved as\n"), QStringLiteral("\n"));
    // Expected entries lose their savedAs to match a reader that sees only three columns.
    for (ManifestEntry &entry : entries)
        entry.savedAs.reset();
    EXPECT_EQ(ManifestCsv::read(asThreeColumns).entries, entries);
}

// Saved-as names need the same quoting as paths and must round-trip exactly in both a hashless and
// a hashing mode.
TEST(ManifestCsv, EverySavedAsNameReadsBackExactly)
{
    const QString names[] = {
        QStringLiteral("a,b-2.jpg"),          QStringLiteral("a\"b-2.jpg"),
        QStringLiteral("\"q\"-2.jpg"),        QStringLiteral("two\nlines-2.jpg"),
        QStringLiteral("crlf\r\n-2.jpg"),     QStringLiteral("ls\u2028,\"-3.jpg"),
        QStringLiteral("Müller/日本-2.heic"),
    };
    for (const char *mode : {"size", "checksum"}) {
        QList<ManifestEntry> entries;
        for (const QString &name : names) {
            std::optional<QString> hash;
            if (QLatin1String(mode) != QLatin1String("size"))
                hash = QStringLiteral("ff");
            // The path is prefixed with a comma and a quote so that both quoted fields on one row
            // are exercised.
            entries.append({QStringLiteral("p,\"") + name, 1, hash, name});
            // A second row uses the name as its path with no rename, mixing empty and filled
            // fourth fields.
            entries.append({name, 2, hash}); // kept its planned name
        }
        const ManifestCsv::Reading read = ManifestCsv::read(
            QString::fromUtf8(ManifestCsv::write(QString::fromUtf8(mode), entries)));
        EXPECT_EQ(read.skippedLines, 0) << mode;
        EXPECT_EQ(read.entries, entries) << mode;
    }
}

// The fourth field becomes savedAs only when the header's fourth column is exactly "saved as". In
// "path,bytes,saved as" the column sits third, so the fourth field is still ignored.
TEST(ManifestCsv, AFourthFieldCountsOnlyUnderTheSavedAsHeader)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        // Files without the column: whatever follows the hash is ignored, as it always was.
        {QStringLiteral("path,bytes,xxhash64\nx.jpg,1,ff,y-2.jpg\n"), std::nullopt},
        {QStringLiteral("path,bytes,xxhash64,other\nx.jpg,1,ff,y-2.jpg\n"), std::nullopt},
        // With the column: an empty or missing field is no rename.
        {QStringLiteral("path,bytes,xxhash64,saved as\nx.jpg,1,ff,y-2.jpg\n"),
         QStringLiteral("y-2.jpg")},
        {QStringLiteral("path,bytes,xxhash64,saved as\nx.jpg,1,ff,\n"), std::nullopt},
        {QStringLiteral("path,bytes,xxhash64,saved as\nx.jpg,1,ff\n"), std::nullopt},
        {QStringLiteral("path,bytes,saved as\nx.jpg,1,ff,y-2.jpg\n"), std::nullopt},
        // A quote that never closes is taken as it stands.
        {QStringLiteral("path,bytes,xxhash64,saved as\nx.jpg,1,ff,\"y-2.jpg\n"),
         QStringLiteral("\"y-2.jpg")},
    };
    // Each text holds one row that must read as x.jpg, size 1, hash "ff", with only savedAs
    // varying.
    for (const auto &[text, savedAs] : cases) {
        const ManifestCsv::Reading read = readText(text);
        ASSERT_EQ(read.entries.size(), 1) << show(text);
        EXPECT_EQ(read.entries[0],
                  (ManifestEntry{QStringLiteral("x.jpg"), 1, QStringLiteral("ff"), savedAs}))
            << show(text);
    }
}
