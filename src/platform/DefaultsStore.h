#pragma once

// The user-defaults store: a flat map from key to a typed value. The settings' read rules depend
// on the stored type (a Boolean that is stored as text reads as the default), so every value keeps
// the type it was written with, also across runs.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The value types a store holds. A dictionary maps strings to values of these same types.
enum class DefaultsType { Bool, Integer, Double, String, StringList, Data, Date, Dictionary };

class DefaultsStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The stored value under the key, or an invalid QVariant when the key is absent. A present
    // value is a bool, qint64, double, QString, QStringList, QByteArray, QDateTime (UTC, kept to
    // the millisecond) or a QVariantMap of such values.
    virtual QVariant value(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    // Stores the value and emits changed(key), also when the value is unchanged. A value of a type
    // the store cannot keep is refused with a warning and nothing changes; int and other integer
    // types are kept as Integer, a QByteArrayList is refused.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    // Removes the key; emits changed(key) only when it was present.
    virtual void remove(const QString &key) = 0;

    // Stores what `change` makes of the value stored under the key now (an invalid QVariant when
    // absent): the new value, or an invalid QVariant to remove the key. A store shared with other
    // processes reads the value afresh and writes the result while no other writer can come
    // between, so an entry another process added meanwhile is not lost. `change` runs once.
    // Emits changed(key); returns the value stored now.
    using Change = std::function<QVariant(const QVariant &stored)>;
    virtual QVariant update(const QString &key, const Change &change);

    // Why the values held now are not all kept where the store keeps them (the last write failed),
    // or empty when they are: a phrase that follows the application's name, such as
    // could not save "…/defaults.json": No space left on device. A write that fails is only logged
    // by setValue() and remove(); a caller that must know asks here afterwards. A store in memory
    // never fails.
    virtual QString writeError() const { return {}; }

    // The type of the stored value, or none when absent.
    std::optional<DefaultsType> typeOf(const QString &key) const;

    // Strict reads: a value of another type reads as none, as an absent key does.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QStringList> stringListValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    void setBool(const QString &key, bool value) { setValue(key, QVariant(value)); }
    void setInteger(const QString &key, qint64 value) { setValue(key, QVariant(value)); }
    void setDouble(const QString &key, double value) { setValue(key, QVariant(value)); }
    void setString(const QString &key, const QString &value) { setValue(key, QVariant(value)); }
    void setStringList(const QString &key, const QStringList &value)
    {
        setValue(key, QVariant(value));
    }
    void setData(const QString &key, const QByteArray &value) { setValue(key, QVariant(value)); }
    void setDate(const QString &key, const QDateTime &value) { setValue(key, QVariant(value)); }
    void setDictionary(const QString &key, const QVariantMap &value)
    {
        setValue(key, QVariant(value));
    }

    // The store's type of a value, or none when the store cannot keep it.
    static std::optional<DefaultsType> typeOfValue(const QVariant &value);
    // The value in the store's own form (integers as qint64, dates in UTC, dictionaries
    // recursively), or an invalid QVariant when the store cannot keep it.
    static QVariant normalized(const QVariant &value);

Q_SIGNALS:
    void changed(const QString &key);
};

// A store that lives only in memory; for tests and for callers that want no file.
class MemoryDefaultsStore : public DefaultsStore {
    Q_OBJECT

public:
    using DefaultsStore::DefaultsStore;

    QVariant value(const QString &key) const override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    QMap<QString, QVariant> m_values;
};

// The application's store: one JSON document, rewritten atomically after every change. Several
// processes may share the file: a write takes a lock on a file beside it, reads the document as
// it stands, puts in only the keys this store changed or removed, and replaces it; a read first
// takes in the document again when another process has replaced it since. Each value is kept as
// {"type": ..., "value": ...} so its type survives a restart.
class JsonDefaultsStore : public DefaultsStore {
    Q_OBJECT

public:
    // Opens the store at $XDG_CONFIG_HOME/TarnwickCopy/defaults.json.
    explicit JsonDefaultsStore(QObject *parent = nullptr);
    // Opens the store at the given file (which need not exist yet).
    explicit JsonDefaultsStore(const QString &filePath, QObject *parent = nullptr);

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }
    // Where an unreadable file was moved at load, or empty when none was.
    QString movedAsidePath() const { return m_movedAsidePath; }

    QVariant value(const QString &key) const override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    QVariant update(const QString &key, const Change &change) override;
    // Changes stay pending until a write succeeds, so one good write makes up for earlier failed
    // ones.
    QString writeError() const override { return m_writeError; }

    // The document for the given values, as written to disk (deterministic: sorted keys).
    static QByteArray encodeDocument(const QMap<QString, QVariant> &values);
    // Reads a document. Returns the values that could be read; `complete` tells whether the
    // whole document was read without a fault.
    static QMap<QString, QVariant> decodeDocument(const QByteArray &bytes, bool *complete);

private:
    void load();
    void moveAside();
    void save();
    // Merges the pending changes into the document on disk, then lets `edit` change the merged
    // values while the file is locked; the reason when it could not write, else empty. `edit` is
    // not called when the document could not be read for writing.
    QString writeDocument(const std::function<void(QMap<QString, QVariant> &)> &edit = {});
    // The values to write: the document on disk (or, when there is none or it is unreadable, the
    // values held here) with the pending changes applied. An unreadable document is moved aside.
    QMap<QString, QVariant> mergedWithDisk();

    // Takes in the document when the file is no longer the one last read or written here; a
    // missing or damaged file changes nothing held.
    void refresh() const;

    // Which file was last read or written here: device, inode, size and modification time.
    struct FileStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    static std::optional<FileStamp> stampOf(const QString &path);

    QString m_filePath;
    QString m_movedAsidePath;
    mutable QRecursiveMutex m_lock; // reads may come from any thread
    mutable std::optional<FileStamp> m_stamp;
    mutable QMap<QString, QVariant> m_values;
    // The keys changed since the last good write: the new value, or none for a removal.
    QMap<QString, std::optional<QVariant>> m_pending;
    QString m_writeError;
    // False when an unreadable file could not be moved aside: it is then never overwritten.
    bool m_canSave = true;
};
