#pragma once

// Tells the application when volumes come and go and decides which mounted volumes are memory
// cards. Mounts and unmounts are read from the process's mount table: each change of the table is
// compared with the one before. The card test is the only place that decides what a card is; the
// sweeps, the new-task sheet and a picked source folder all ask it.

#include "platform/MountTable.h"
#include "platform/UDisks2.h"
#include "platform/VolumeFacts.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MountTableWatcher;

class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    // Where volumes are looked up and described. Tests give their own mount roots, or a facts
    // source that takes a loop-mounted image for a card; the application uses `live()`.
    struct Environment {
        // Folders under which removable volumes are mounted; a card is mounted directly or at
        // any depth below one of them, never at the root itself.
        QStringList mountRoots;
        QString mountTablePath = MountTable::liveTablePath();
        QString userMountTablePath = MountTable::liveUserTablePath();
        // Describes the device of a mount (the second argument is the mount at /).
        std::function<std::optional<VolumeFacts>(const MountEntry &,
                                                 const std::optional<MountEntry> &)>
            facts = &VolumeFacts::read;
        // The UDisks2 service for eject; none or unavailable means umount(8).
        std::shared_ptr<UDisks2> udisks;

        static const Environment &live();
    };

    // Whether an eject failed, and why, as the user reads it.
    using EjectReply = std::function<void(std::optional<QString> failure)>;

    explicit VolumeWatcher(QObject *parent = nullptr);
    explicit VolumeWatcher(Environment environment, QObject *parent = nullptr);
    ~VolumeWatcher() override;

    const Environment &environment() const { return m_environment; }
    // False when the mount table cannot be watched; errorString() then says why.
    bool isWatching() const;
    QString errorString() const;

    static QStringList defaultMountRoots();

    // The card test: true only for the root of a volume mounted under a mount root that carries
    // a card's folders or sits on a removable, ejectable, external device. A subfolder of a card
    // is never a card.
    static bool isMemoryCard(const QUrl &volume,
                             const Environment &environment = Environment::live());
    // The same test on an entry of an already-read table.
    static bool isMemoryCard(const MountEntry &entry, const MountTable &table,
                             const Environment &environment);
    // The mounted volumes that pass the card test, in mount order.
    static QList<QUrl> mountedCards(const Environment &environment = Environment::live());
    // Unmounts the volume and powers its device off, on a worker thread. Replies once, on the
    // main thread, with the failure or none; no reply when `context` is gone by then.
    static void eject(const QUrl &volume, QObject *context, EjectReply reply,
                      const Environment &environment = Environment::live());

Q_SIGNALS:
    // A volume that passes the card test was mounted.
    void cardInserted(const QUrl &volume);
    // A volume was unmounted, card or not.
    void volumeUnmounted(const QUrl &volume);
    // A volume was mounted, card or not (before cardInserted for a card).
    void volumeMounted(const QUrl &volume);

private:
    void tableChanged();

    Environment m_environment;
    MountTable m_table;
    MountTableWatcher *m_watcher = nullptr;
};
