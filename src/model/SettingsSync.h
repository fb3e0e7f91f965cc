#pragma once

// Mirrors forty settings between this computer's defaults store and the key-value mirror (a sync
// folder) that the user's other computers share. It moves stored values only; after changing a
// local value it has AppSettings re-read that one key.

#include "platform/KeyValueMirror.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class DefaultsStore;
struct CloudDestination;

class SettingsSync : public QObject {
    Q_OBJECT

public:
    // Runs a job later on this thread. Remote changes and local pushes go through it, so a burst
    // of writes (a preset writes dozens of keys) is pushed once, never inside the writer's call.
    using Scheduler = std::function<void(std::function<void()>)>;

    // Without a mirror the sync has nothing to talk to and start does nothing.
    explicit SettingsSync(AppSettings &settings, KeyValueMirror *mirror = nullptr,
                          QObject *parent = nullptr);
    ~SettingsSync() override;
    SettingsSync(const SettingsSync &) = delete;
    SettingsSync &operator=(const SettingsSync &) = delete;

    // The application's instance over AppSettings::shared() and the sync folder the user chose.
    static SettingsSync &shared();

    // The mirrored keys, in the order the first merge and the push take them.
    static const QStringList &syncedKeys();
    // The local defaults key that remembers the sync folder; it is never mirrored.
    static QString syncFolderKey();

    void setScheduler(Scheduler scheduler);
    // Uses this mirror from now on (stopping first); the caller keeps ownership.
    void setMirror(KeyValueMirror *mirror);
    KeyValueMirror *mirror() const { return m_store; }

    // Opens the folder as the mirror, remembers it and restarts the sync when it was running.
    // A folder that is refused changes nothing.
    std::optional<KeyValueMirrorError> setSyncFolder(const QString &folderPath);
    // The remembered sync folder, or empty when none was chosen.
    QString syncFolder() const;
    // Opens the remembered folder; its refusal, if any, is kept in folderError().
    void openRememberedFolder();
    std::optional<KeyValueMirrorError> folderError() const { return m_folderError; }

    // Starts only while iCloudSync is on, a mirror is set and it is not started yet: registers
    // both observers, synchronizes the mirror and runs the first merge.
    void start();
    // Removes both observers; touches neither store.
    void stop();
    bool isStarted() const { return !m_observers.isEmpty(); }

    // Copies the mirror's value (or its absence) of each mirrored key into the defaults and has
    // AppSettings reload it.
    void applyRemoteChanges(const QStringList &keys);
    // Sends every mirrored key whose local value differs from the mirror's.
    void pushLocalChanges();

private:
    void storeDidChangeExternally(const QStringList &keys);
    void defaultsDidChange();
    void scheduleFlush();
    void flush();
    void firstMerge();
    void copyRemoteToLocal(const QString &key);
    void dropSecretsOfMovedDestinations(const QList<CloudDestination> &before);

    AppSettings &m_settings;
    KeyValueMirror *m_store = nullptr;
    DefaultsStore &m_defaults;
    bool m_applyingRemote = false;
    QList<QMetaObject::Connection> m_observers;

    Scheduler m_scheduler;
    bool m_flushScheduled = false;
    QStringList m_pendingRemote;
    bool m_pushPending = false;

    std::unique_ptr<KeyValueMirror> m_ownedMirror;
    std::optional<KeyValueMirrorError> m_folderError;
};
