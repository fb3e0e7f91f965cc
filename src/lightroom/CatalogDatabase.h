#pragma once

// The SQL side of the direct write: one open catalogue database, its entity counter and inserts
// adapted to the columns each table declares. Every value is bound; a column name is used only
// when it is a plain identifier that the table itself declares, and always quoted.

#include "lightroom/LightroomCatalogWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CatalogDatabase {
public:
    struct Column {
        QString name;
        QString type; // upper-cased; "" when none is declared
        bool notNull = false;
        bool hasDefault = false;
        bool primaryKey = false;
        bool plain = false; // a plain identifier, so it may stand in SQL
    };

    // One value to bind; a column whose value is null is left out of the statement.
    using Value = std::variant<std::monostate, qint64, double, QString>;
    using Row = QMap<QString, Value>;

    // Opens the catalogue read-write, never creating it; throws WriterError.
    explicit CatalogDatabase(const QString &path);
    ~CatalogDatabase();
    CatalogDatabase(const CatalogDatabase &) = delete;
    CatalogDatabase &operator=(const CatalogDatabase &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Runs SQL without results; throws WriterError with SQLite's message.
    void exec(const char *sql);
    // BEGIN IMMEDIATE; a locked catalogue or a file that is not a database is said plainly.
    void begin();
    qint64 readEntityCounter();
    void writeEntityCounter(qint64 value);
    // The table's columns in declaration order, read once per table for this handle: the schema
    // cannot change under the write lock that the transaction holds.
    const QList<Column> &tableColumns(const QString &table);
    // Inserts the row, adapted to the table's declared columns.
    void insert(const QString &table, const Row &row);

    // Whether a name may stand in SQL as a quoted identifier.
    static bool isPlainIdentifier(const QString &name);

private:
    sqlite3_stmt *insertStatement(const QString &table, const QList<Column> &declared,
                                  const QByteArray &used);
    QString errorMessage() const;

    sqlite3 *m_db = nullptr;
    std::map<QString, QList<Column>> m_columns;
    // Prepared inserts by table and the columns they name: rows of one table differ only in
    // which optional values they hold.
    std::map<std::pair<QString, QByteArray>, sqlite3_stmt *> m_inserts;
};

// One file of a shoot as the catalogue records it.
struct ShootFile {
    QString relativeFolder; // "" for files directly in the shoot folder
    QString fileName;
    double modTime = 0; // seconds since 1 January 2001 UTC
    QString captureTime;
    QString fileFormat;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> orientation;
};

// A whole shoot, ready to be written.
struct ShootRows {
    QString folderPath; // without a trailing "/"
    QString folderName;
    double touchTime = 0;
    QList<ShootFile> files; // in the order they are written
};

// The shoot folder's taken files in the order they are written, with their image facts: every
// regular file of a catalogue extension, hidden entries and links left out.
ShootRows readShoot(const QString &folderPath);

// Writes the shoot into the catalogue inside one transaction; on a failure the transaction is
// rolled back and the error thrown. Returns the number of files written.
int writeShootRows(const QString &catalogPath, const ShootRows &shoot);
