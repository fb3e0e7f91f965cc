#pragma once

// A key-value store shared between the user's computers, through which chosen settings travel.
// There is none until the user picks a sync folder. It holds settings only: never a secret.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <variant>

class QFileSystemWatcher;

struct KeyValueMirrorError {
    QString message;
};

class KeyValueMirror : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The value under the key as this computer last saw it; an invalid QVariant when absent.
    // Values take the forms of the defaults store (integers as qint64, and so on).
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    // Catches up with changes made elsewhere; they are announced by changedExternally.
    virtual void synchronize() = 0;

Q_SIGNALS:
    // Another computer changed or removed these keys; value() already gives the new values.
    void changedExternally(const QStringList &keys);
};

// A mirror that lives in memory, for tests: changeExternally plays the other computer.
class MemoryMirror : public KeyValueMirror {
    Q_OBJECT

public:
    using KeyValueMirror::KeyValueMirror;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    void synchronize() override { ++m_synchronizeCount; }

    // Sets (or, with an invalid value, removes) the keys as another computer would, and
    // announces them.
    void changeExternally(const QMap<QString, QVariant> &values);

    QStringList keys() const { return m_values.keys(); }
    int synchronizeCount() const { return m_synchronizeCount; }
    // How many writes and removals this computer made.
    int writeCount() const { return m_writeCount; }

private:
    QMap<QString, QVariant> m_values;
    int m_synchronizeCount = 0;
    int m_writeCount = 0;
};

// One file per key ("<key>.json", the defaults store's typed JSON form) in a folder that a
// file-sync service shares between computers. Whoever can write into that folder can steer
// where photos are copied, so the folder must belong to this user and be writable by nobody
// else, and a file that belongs to another user, is writable by others or is not a regular file
// is ignored: it reads as absent and its changes are not announced.
class FolderMirror : public KeyValueMirror {
    Q_OBJECT

public:
    using Opened = std::variant<std::unique_ptr<FolderMirror>, KeyValueMirrorError>;

    // Opens the mirror on an existing folder, reads what it holds and starts watching it.
    static Opened open(const QString &folderPath, QObject *parent = nullptr);
    ~FolderMirror() override;

    // Why the folder itself cannot be used, or none when it can.
    static std::optional<KeyValueMirrorError> checkFolder(const QString &folderPath);

    QString folderPath() const { return m_folderPath; }
    QString filePath(const QString &key) const;
    // The last write, removal or folder check that failed, or none.
    std::optional<KeyValueMirrorError> lastError() const { return m_lastError; }

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    void synchronize() override;

    // The bytes a key's file holds for a value: the same value always gives the same bytes.
    static QByteArray encode(const QString &key, const QVariant &value);
    // The value in a key's file, or none when the bytes are not one value of that key.
    static std::optional<QVariant> decode(const QString &key, const QByteArray &bytes);

private:
    FolderMirror(const QString &folderPath, QObject *parent);
    bool usableFolder();
    void scheduleScan();
    QMap<QString, QVariant> readFolder(QStringList *ignored) const;
    void fail(const QString &message);

    QString m_folderPath;
    QMap<QString, QVariant> m_values;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_scanScheduled = false;
    std::optional<KeyValueMirrorError> m_lastError;
};
