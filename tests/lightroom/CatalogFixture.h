#pragma once

// Template catalogues built as real SQLite databases with the tables and columns the writer
// fills, their variants, and small SQL helpers to check what a write left behind.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct sqlite3;

namespace catalogfixture {

enum class Variant {
    standard,
    extraColumns,  // nullable columns and columns with defaults the writer does not know
    extraNotNull,  // INTEGER, TEXT and REAL NOT NULL columns without default
    missingColumn, // Adobe_images without orientation
    noCounter,     // no 'Adobe_entityIDCounter' row
    missingTable,  // no Adobe_images
    oddColumnName, // a NOT NULL column without default whose name is no plain identifier
    failsMidWrite, // Adobe_images refuses PNG rows (a CHECK constraint)
};

constexpr qint64 initialCounter = 100;

// Builds the template at `path`; false when SQLite refused.
bool makeTemplate(const QString &path, Variant variant = Variant::standard);

// A connection for checks; closed when it goes away.
class Sql {
public:
    explicit Sql(const QString &path);
    ~Sql();
    Sql(const Sql &) = delete;
    Sql &operator=(const Sql &) = delete;

    // The rows of a query, each a list of column values (null as an invalid QVariant).
    QList<QVariantList> rows(const QString &query) const;
    QVariant value(const QString &query) const;
    qint64 count(const QString &table) const;
    QString integrity() const;
    // Every row of every table, as text: equal dumps mean an unchanged catalogue.
    QString dump() const;
    bool exec(const QString &sql) const;
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace catalogfixture
