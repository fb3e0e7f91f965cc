/*
 * Adds one shoot's folders, files and images to an existing catalogue file through the SQLite C
 * interface. CatalogDatabase wraps the connection: it reads each table's declared columns once,
 * builds an INSERT for just the columns a row sets or must fill, and caches the prepared statement
 * per table and column set. writeShootRows opens the file and takes an immediate write
 * transaction. It writes every row with ids drawn from the catalogue's entity counter, stores the
 * advanced counter and commits, rolling back and rethrowing on a writer error.
 */
#include "lightroom/CatalogDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <sqlite3.h>

namespace {

using WriterError = LightroomCatalogWriter::WriterError;

const QString rootFolderTable = QStringLiteral("AgLibraryRootFolder");
const QString folderTable = QStringLiteral("AgLibraryFolder");
const QString fileTable = QStringLiteral("AgLibraryFile");
const QString imageTable = QStringLiteral("Adobe_images");

// A fresh random UUID as 32 upper-case hex digits, without braces or dashes.
QString freshGlobalId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// Wraps a name in double quotes for SQL; columns reach it only after passing the plain-identifier
// test, so no inner quote needs doubling.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// A filler for a NOT NULL column without default that the row leaves empty.
CatalogDatabase::Value filler(const QString &type)
{
    // Matches on substrings of the upper-cased declared type, so "BIGINT" gives 0, "DOUBLE
    // PRECISION" gives 0.0, and "TEXT", "BLOB" or an empty type give an empty string.
    if (type.contains(QLatin1String("INT")))
        return qint64(0);
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return 0.0;
    return QString();
}

// Finalizes the statement when the scope ends, so the throws that follow a successful prepare do
// not leak it.
class Finalizer {
public:
    explicit Finalizer(sqlite3_stmt *statement) : m_statement(statement) {}
    ~Finalizer() { sqlite3_finalize(m_statement); }
    Finalizer(const Finalizer &) = delete;
    Finalizer &operator=(const Finalizer &) = delete;

private:
    sqlite3_stmt *m_statement;
};

} // namespace

CatalogDatabase::CatalogDatabase(const QString &path)
{
    // The path goes through the file-system encoding. The file is opened read-write without
    // create, so a missing catalogue fails here instead of yielding an empty database; a handle
    // SQLite hands back on failure is closed before the throw.
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        !m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw WriterError{QStringLiteral("couldn't open the catalogue file")};
    }
}

CatalogDatabase::~CatalogDatabase()
{
    // Cached insert statements are finalized before the connection closes, since SQLite will not
    // fully close a connection that still has live statements.
    for (const auto &[text, statement] : m_inserts)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

QString CatalogDatabase::errorMessage() const
{
    const char *message = m_db ? sqlite3_errmsg(m_db) : nullptr;
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("unknown error");
}

void CatalogDatabase::exec(const char *sql)
{
    char *message = nullptr;
    // On failure SQLite allocates the message, which is copied into the thrown error and then
    // freed.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return;
    const QString text =
        message && *message ? QString::fromUtf8(message) : QStringLiteral("unknown error");
    sqlite3_free(message);
    throw WriterError{text};
}

void CatalogDatabase::begin()
{
    try {
        // IMMEDIATE takes the write lock at the start, so a catalogue held by another program
        // fails here, before any row is written.
        exec("BEGIN IMMEDIATE");
    } catch (const WriterError &error) {
        // The low byte of the extended code is the primary result code; a non-database file and a
        // lock each get their own message, and any other failure is rethrown unchanged.
        switch (sqlite3_extended_errcode(m_db) & 0xff) {
        case SQLITE_NOTADB:
            throw WriterError{QStringLiteral("the catalogue file is not a database (") +
                              error.message + QLatin1Char(')')};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw WriterError{
                QStringLiteral("the catalogue is locked by another program — is it open in "
                               "Lightroom? (") +
                error.message + QLatin1Char(')')};
        default:
            throw;
        }
    }
}

qint64 CatalogDatabase::readEntityCounter()
{
    const WriterError noCounter{
        QStringLiteral("the template has no entity counter — is it a real .lrcat?")};
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT value FROM Adobe_variablesTable "
                           "WHERE name = 'Adobe_entityIDCounter'",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw noCounter;
    }
    // Read as a 64-bit integer although the value is stored as a real, so a stored 1234.0 yields
    // 1234; no row at all means the file lacks the counter.
    Finalizer finalize(statement);
    if (sqlite3_step(statement) != SQLITE_ROW)
        throw noCounter;
    return sqlite3_column_int64(statement, 0);
}

void CatalogDatabase::writeEntityCounter(qint64 value)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "UPDATE Adobe_variablesTable SET value = ?1 "
                           "WHERE name = 'Adobe_entityIDCounter'",
                           -1, &statement, nullptr) != SQLITE_OK) {
        const QString message = errorMessage();
        sqlite3_finalize(statement);
        throw WriterError{message};
    }
    Finalizer finalize(statement);
    // Lightroom keeps the counter as a real number (1234.0).
    sqlite3_bind_double(statement, 1, double(value));
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw WriterError{errorMessage()};
}

bool CatalogDatabase::isPlainIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

const QList<CatalogDatabase::Column> &CatalogDatabase::tableColumns(const QString &table)
{
    if (const auto found = m_columns.find(table); found != m_columns.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT name, type, \"notnull\", dflt_value, pk "
                           "FROM pragma_table_info(?1)",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw WriterError{QStringLiteral("couldn't inspect ") + table};
    }
    Finalizer finalize(statement);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QList<Column> columns;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto text = [statement](int at) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, at));
            return bytes ? QString::fromUtf8(bytes) : QString();
        };
        const QString name = text(0);
        // Types are upper-cased so filler can match them regardless of case; each column also
        // records whether its name may appear in generated SQL.
        columns.append(Column{name, text(1).toUpper(), sqlite3_column_int(statement, 2) != 0,
                              sqlite3_column_type(statement, 3) != SQLITE_NULL,
                              sqlite3_column_int(statement, 4) != 0, isPlainIdentifier(name)});
    }
    if (step != SQLITE_DONE)
        throw WriterError{QStringLiteral("couldn't inspect ") + table};
    if (columns.isEmpty())
        throw WriterError{QStringLiteral("table ") + table +
                          QStringLiteral(" is missing — the template may be from an unsupported "
                                         "Lightroom version")};
    return m_columns.emplace(table, std::move(columns)).first->second;
}

// Keyed by table and used-column mask, so rows that set the same columns share one prepared
// statement; a reused statement is reset and its bindings cleared before it is handed back.
sqlite3_stmt *CatalogDatabase::insertStatement(const QString &table, const QList<Column> &declared,
                                               const QByteArray &used)
{
    const auto key = std::pair(table, used);
    if (const auto found = m_inserts.find(key); found != m_inserts.end()) {
        sqlite3_reset(found->second);
        sqlite3_clear_bindings(found->second);
        return found->second;
    }
    QStringList quotedColumns;
    QStringList marks;
    for (qsizetype i = 0; i < declared.size(); ++i) {
        // The mask holds one '1' or '0' per declared column in declared order, the same order
        // insert collects its values in, so placeholders line up with the binds.
        if (used.at(i) == '1') {
            quotedColumns.append(quoted(declared.at(i).name));
            marks.append(QStringLiteral("?"));
        }
    }
    const QByteArray sql =
        (QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (") +
         quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
         marks.join(QStringLiteral(", ")) + QLatin1Char(')'))
            .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        const QString message = errorMessage();
        sqlite3_finalize(statement);
        throw WriterError{QStringLiteral("couldn't prepare insert into ") + table +
                          QStringLiteral(": ") + message};
    }
    m_inserts.emplace(key, statement);
    return statement;
}

void CatalogDatabase::insert(const QString &table, const Row &row)
{
    const QList<Column> &declared = tableColumns(table);
    // Worked: for declared columns id_local, name TEXT NOT NULL without default, and note, with a
    // row giving only id_local, the mask is "110" and the values are the id and an empty-string
    // filler. A primary key is never filled, so it is left to the database's own rules.
    QByteArray used(declared.size(), '0');
    QList<Value> values;
    values.reserve(declared.size());
    for (qsizetype i = 0; i < declared.size(); ++i) {
        const Column &column = declared.at(i);
        if (!column.plain)
            continue; // never put a name into SQL that is not a plain identifier
        const auto given = row.constFind(column.name);
        // A value holding the empty alternative counts as not given, so the column is either
        // filled or left to its default.
        if (given != row.constEnd() && !std::holds_alternative<std::monostate>(*given)) {
            used[i] = '1';
            values.append(*given);
        } else if (column.notNull && !column.hasDefault && !column.primaryKey) {
            used[i] = '1';
            values.append(filler(column.type));
        }
    }
    sqlite3_stmt *statement = insertStatement(table, declared, used);
    for (int i = 0; i < values.size(); ++i) {
        const Value &value = values.at(i);
        if (const auto *integer = std::get_if<qint64>(&value)) {
            sqlite3_bind_int64(statement, i + 1, *integer);
        } else if (const auto *real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, i + 1, *real);
        } else {
            const QByteArray text = std::get<QString>(value).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, so the local byte array may go away
            // before the step.
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()),
                              SQLITE_TRANSIENT);
        }
    }
    // The statement is reset on both paths, so the cached statement is ready for the next row.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        const QString message = errorMessage();
        sqlite3_reset(statement);
        throw WriterError{QStringLiteral("insert into ") + table + QStringLiteral(" failed: ") +
                          message};
    }
    sqlite3_reset(statement);
}

namespace {

void writeRows(CatalogDatabase &db, const ShootRows &shoot)
{
    // Ids run on from the counter: with counter 100, two folders and one file, the root gets 100,
    // the folders 101 and 102, the file 103 and its image 104, and 105 is stored as the next free
    // id.
    const qint64 counter = db.readEntityCounter();
    db.insert(rootFolderTable, {{QStringLiteral("id_local"), counter},
                                {QStringLiteral("id_global"), freshGlobalId()},
                                {QStringLiteral("absolutePath"), shoot.folderPath + u'/'},
                                {QStringLiteral("name"), shoot.folderName}});

    // Plain ordinal order puts the shoot folder itself ("") first.
    QSet<QString> distinct;
    for (const ShootFile &file : shoot.files)
        distinct.insert(file.relativeFolder);
    // Sorting the de-duplicated names gives folders ascending ids in a fixed order, whatever the
    // set's iteration order.
    QStringList folders(distinct.cbegin(), distinct.cend());
    std::sort(folders.begin(), folders.end());
    QMap<QString, qint64> folderIds;
    qint64 next = counter + 1;
    for (const QString &folder : std::as_const(folders)) {
        folderIds.insert(folder, next);
        // Subfolders are stored with a trailing slash; the shoot folder itself gets an empty path
        // from the root.
        db.insert(folderTable,
                  {{QStringLiteral("id_local"), next},
                   {QStringLiteral("id_global"), freshGlobalId()},
                   {QStringLiteral("pathFromRoot"), folder.isEmpty() ? QString() : folder + u'/'},
                   {QStringLiteral("rootFolder"), counter}});
        ++next;
    }

    for (const ShootFile &file : shoot.files) {
        const qsizetype dot = file.fileName.lastIndexOf(u'.');
        const qint64 fileId = next;
        db.insert(fileTable,
                  {{QStringLiteral("id_local"), fileId},
                   {QStringLiteral("id_global"), freshGlobalId()},
                   {QStringLiteral("baseName"), file.fileName.left(dot)},
                   {QStringLiteral("extension"), file.fileName.mid(dot + 1)},
                   {QStringLiteral("folder"), folderIds.value(file.relativeFolder, counter)},
                   {QStringLiteral("idx_filename"), file.fileName},
                   {QStringLiteral("lc_idx_filename"), file.fileName.toLower()},
                   {QStringLiteral("originalFilename"), file.fileName},
                   {QStringLiteral("modTime"), file.modTime},
                   {QStringLiteral("externalModTime"), file.modTime}});
        // Unknown dimensions become the empty alternative, so the column is left out or filled
        // like any unset column.
        const auto optionalInt = [](const std::optional<int> &value) {
            return value ? CatalogDatabase::Value(qint64(*value)) : CatalogDatabase::Value();
        };
        db.insert(imageTable, {{QStringLiteral("id_local"), fileId + 1},
                               {QStringLiteral("id_global"), freshGlobalId()},
                               {QStringLiteral("rootFile"), fileId},
                               {QStringLiteral("fileFormat"), file.fileFormat},
                               {QStringLiteral("captureTime"), file.captureTime},
                               {QStringLiteral("originalCaptureTime"), file.captureTime},
                               {QStringLiteral("fileWidth"), optionalInt(file.width)},
                               {QStringLiteral("fileHeight"), optionalInt(file.height)},
                               {QStringLiteral("orientation"),
                                file.orientation ? CatalogDatabase::Value(*file.orientation)
                                                 : CatalogDatabase::Value()},
                               {QStringLiteral("touchTime"), shoot.touchTime}});
        // Each file uses two ids, one for its file row and one for its image row.
        next += 2;
    }
    db.writeEntityCounter(next);
}

} // namespace

int writeShootRows(const QString &catalogPath, const ShootRows &shoot)
{
    CatalogDatabase db(catalogPath);
    // begin sits outside the try: if the transaction never started there is nothing to roll back,
    // and its error propagates directly.
    db.begin();
    try {
        writeRows(db, shoot);
        db.exec("COMMIT");
    } catch (const WriterError &) {
        try {
            db.exec("ROLLBACK");
        } catch (const WriterError &) {
            // The first error is the one worth telling; a failed rollback leaves SQLite to undo
            // the open transaction when the handle closes.
        }
        throw;
    }
    // The count is of files, not rows: each file adds two rows besides the root and folder rows.
    return int(shoot.files.size());
}
