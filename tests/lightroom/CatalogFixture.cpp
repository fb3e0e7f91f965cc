/*
 * Builds small SQLite catalogues for the writer tests from fixed table definitions, with the
 * Adobe_images table assembled to suit each Variant, and opens connections to read them back.
 * makeTemplate deletes any file at the path and opens it through Sql. It then runs the base
 * tables, then the images table unless the variant drops it, then the counter and version rows
 * unless the variant drops the counter. Sql owns one sqlite3 handle. rows prepares and steps a
 * query into lists of QVariant, and value, count, integrity and dump all go through rows. So a
 * query SQLite rejects gives an empty list, and then an invalid QVariant.
 */
#include "CatalogFixture.h"

#include <QFile>

#include <sqlite3.h>

namespace catalogfixture {

namespace {

// The columns follow the catalogue's own tables; those the writer does not fill carry defaults
// or may be null, as they do there.
const char *const baseSchema = R"sql(
CREATE TABLE Adobe_variablesTable (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, name, value);
CREATE TABLE AgLibraryRootFolder (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, absolutePath NOT NULL DEFAULT '',
  name NOT NULL DEFAULT '', relativePathFromCatalog);
CREATE TABLE AgLibraryFolder (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, parentId INTEGER,
  pathFromRoot NOT NULL DEFAULT '', rootFolder INTEGER NOT NULL DEFAULT 0, visibility INTEGER);
CREATE TABLE AgLibraryFile (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, baseName NOT NULL DEFAULT '',
  errorMessage, errorTime, extension NOT NULL DEFAULT '', externalModTime,
  folder INTEGER NOT NULL DEFAULT 0, idx_filename NOT NULL DEFAULT '', importHash,
  lc_idx_filename NOT NULL DEFAULT '', lc_idx_filenameExtension NOT NULL DEFAULT '', md5,
  modTime, originalFilename NOT NULL DEFAULT '', sidecarExtensions);
)sql";

// imagesSql fills the two placeholders. The orientation placeholder carries its own trailing comma
// and the extra one needs a leading comma, so replacing either with nothing still leaves valid
// SQL.
const char *const imagesTable = R"sql(
CREATE TABLE Adobe_images (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, aspectRatioCache NOT NULL DEFAULT -1,
  bitDepth NOT NULL DEFAULT 0, captureTime, colorLabels NOT NULL DEFAULT '',
  fileFormat NOT NULL DEFAULT 'unset', fileHeight, fileWidth, %ORIENTATION%
  originalCaptureTime, pick NOT NULL DEFAULT 0, rating, rootFile INTEGER NOT NULL DEFAULT 0,
  touchTime NOT NULL DEFAULT 0 %EXTRA%);
)sql";

// Two statements in one string, which sqlite3_exec runs in turn. The counter is written as the
// real 100.0, equal to initialCounter, and the write tests check it is still a real afterwards.
const char *const counterRow =
    "INSERT INTO Adobe_variablesTable (id_local, id_global, name, value) "
    "VALUES (1, 'C0FFEE', 'Adobe_entityIDCounter', 100.0);"
    "INSERT INTO Adobe_variablesTable (id_local, id_global, name, value) "
    "VALUES (2, 'C0FFEF', 'Adobe_DBVersion', '1300025');";

// standard, missingColumn, noCounter and missingTable reach the default branch and get no extra
// columns.
QString imagesSql(Variant variant)
{
    QString sql = QString::fromLatin1(imagesTable);
    sql.replace(QStringLiteral("%ORIENTATION%"),
                variant == Variant::missingColumn ? QString() : QStringLiteral("orientation,"));
    QString extra;
    switch (variant) {
    case Variant::extraColumns:
        extra = QStringLiteral(", developSettingsIDCache, copyName TEXT, "
                               "masterImage INTEGER, positionInFolder NOT NULL DEFAULT 'z'");
        break;
    case Variant::extraNotNull:
        extra = QStringLiteral(", copyReason INTEGER NOT NULL, pyramidId TEXT NOT NULL, "
                               "sidecarStatus REAL NOT NULL");
        break;
    case Variant::oddColumnName:
        // Inside a double-quoted SQL identifier a doubled quote stands for one quote character, so
        // the column's name itself contains a quote.
        extra = QStringLiteral(", \"weird\"\"name\" INTEGER NOT NULL");
        break;
    case Variant::failsMidWrite:
        // A table constraint rather than a column, so it follows the last column after its own
        // comma.
        extra = QStringLiteral(", CHECK (fileFormat <> 'PNG')");
        break;
    default:
        break;
    }
    sql.replace(QStringLiteral("%EXTRA%"), extra);
    return sql;
}

} // namespace

bool makeTemplate(const QString &path, Variant variant)
{
    // Removing first lets the open below create an empty database, since the CREATE TABLE
    // statements would fail on tables that already exist; a failed remove, as when no file is
    // there, is ignored.
    QFile::remove(path);
    Sql sql(path);
    // handle() is null when the open failed, so no statement is attempted on a dead connection.
    if (!sql.handle() || !sql.exec(QString::fromLatin1(baseSchema)))
        return false;
    if (variant != Variant::missingTable && !sql.exec(imagesSql(variant)))
        return false;
    if (variant != Variant::noCounter && !sql.exec(QString::fromLatin1(counterRow)))
        return false;
    return true;
}

Sql::Sql(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed and the member
    // reset to null, which the other methods then see.
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

Sql::~Sql()
{
    // sqlite3_close does nothing for a null handle, so a failed open needs no special case here.
    sqlite3_close(m_db);
}

bool Sql::exec(const QString &sql) const
{
    // Only success or failure comes back; SQLite's error message is not collected.
    return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QList<QVariantList> Sql::rows(const QString &query) const
{
    QList<QVariantList> result;
    sqlite3_stmt *statement = nullptr;
    // A query that fails to prepare returns the same empty list as one with no rows.
    if (sqlite3_prepare_v2(m_db, query.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return result;
    // Stepping stops at SQLITE_DONE or at any error, so an error midway returns the rows read up
    // to it.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // Text, and also any blob, falls to the default branch and is read as text.
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                // Integers come back as qint64, which is why the tests compare against qint64
                // literals.
                row.append(qint64(sqlite3_column_int64(statement, i)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(statement, i));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
            }
        }
        result.append(row);
    }
    // Every prepared statement is finalised before returning, so the destructor's close is not
    // kept open by leftover statements.
    sqlite3_finalize(statement);
    return result;
}

QVariant Sql::value(const QString &query) const
{
    const QList<QVariantList> found = rows(query);
    // The first column of the first row, or an invalid QVariant when the query gave nothing.
    return found.isEmpty() || found.first().isEmpty() ? QVariant() : found.first().first();
}

qint64 Sql::count(const QString &table) const
{
    return value(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
}

QString Sql::integrity() const
{
    // integrity_check yields the single row "ok" for a sound database, and the tests compare
    // against that text.
    return value(QStringLiteral("PRAGMA integrity_check")).toString();
}

QString Sql::dump() const
{
    QString text;
    // Tables in name order, and within each table rows by their first column, so two catalogues
    // with the same content give the same text whatever order the rows were inserted in.
    for (const QVariantList &table : rows(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        const QString name = table.first().toString();
        text += name + QLatin1Char('\n');
        for (const QVariantList &row :
             rows(QStringLiteral("SELECT * FROM \"") + name + QStringLiteral("\" ORDER BY 1"))) {
            for (const QVariant &cell : row)
                text += cell.isValid() ? cell.toString() : QStringLiteral("<null>");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace catalogfixture
