#pragma once

// What a copy task needs of its neighbours: the history, the calendar and the naming service, the
// cloud uploader, the Lightroom step, the power manager, the volume eject, notifications and the
// file manager. Each is a small interface so that the real subsystem plugs in when it exists and
// tests record the calls. Everything here is called on the main thread unless it says otherwise.

#include "copy/FileCopier.h"
#include "copy/TaskClock.h"
#include "history/HistoryError.h"
#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"
#include "metadata/CaptureDates.h"
#include "model/AppSettings.h"
#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class CopyTaskController;
class QObject;

// Where a finished transfer's record and manifest go.
class HistorySink {
public:
    virtual ~HistorySink() = default;
    // Returns at once with the failure known then (HistoryStore::addRecord); the record is
    // listed either way. A sink that writes later reports its write failures its own way.
    virtual std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                                  const QList<ManifestEntry> &manifest) = 0;
    // Marks the stored record of a run whose process ended during it as failed for `failure`
    // (HistoryStore::closeUnfinished). A sink that keeps nothing on disk has nothing to close.
    virtual void closeUnfinished(const QUuid &id, const QString &failure)
    {
        Q_UNUSED(id);
        Q_UNUSED(failure);
    }
    // Calls `done` on the thread of `context` once what was asked for before is on disk
    // (HistoryStore::whenWritten). A sink that writes at once calls it at once.
    virtual void whenWritten(QObject *context, std::function<void()> done)
    {
        Q_UNUSED(context);
        done();
    }
};

// The calendar around a shoot. Replies come on the main thread, exactly once, possibly before the
// call returns.
class CalendarProvider {
public:
    using EventsReply = std::function<void(QList<ShootEvent>)>;

    virtual ~CalendarProvider() = default;
    // The events between the window's start minus 6 hours and its end plus 6 hours, from the
    // desktop calendar when asked and from every feed, repeats removed. Never fails.
    virtual void events(const FileCopier::CaptureWindow &window, bool useSystemCalendar,
                        const QList<ICSFeed> &feeds, EventsReply reply) = 0;
    // The events, in order, whose title holds none of the (trimmed, non-empty) keywords.
    virtual QList<ShootEvent> excludingKeywords(const QList<ShootEvent> &events,
                                                const QStringList &keywords) const = 0;
};

// Folder-name suggestions and the folder-name template.
class NamingProvider {
public:
    struct Suggestion {
        QString name;   // the bare shoot name
        QString origin; // where the name came from, as the user reads it
        std::optional<QString> type;
        QMap<QString, QString> extras; // custom naming details by lower-cased label

        friend bool operator==(const Suggestion &, const Suggestion &) = default;
    };
    using SuggestionReply = std::function<void(std::optional<Suggestion>)>;

    virtual ~NamingProvider() = default;
    // Replies on the main thread, exactly once, possibly before the call returns. Never fails.
    virtual void suggest(const FileCopier::CaptureWindow &window,
                         const std::optional<ShootEvent> &chosen, SuggestionReply reply) = 0;
    // The template filled in and already cleaned for use as one folder name.
    virtual QString formatFolderName(const QString &folderNameTemplate, const QString &name,
                                     const QDateTime &date, const std::optional<QString> &type,
                                     const QMap<QString, QString> &details) const = 0;
};

// Stores files in an S3-compatible bucket. Called on the run's worker threads.
class CloudUploader {
public:
    virtual ~CloudUploader() = default;
    // Uploads the file at `filePath` under `key` and checks what arrived. Returns the failure as
    // the user reads it, or none. Waits while `paused` answers true; stops when `stop` is asked.
    virtual std::optional<QString> upload(const CloudUploadTarget &target, const QString &filePath,
                                          const QString &key, const FileCopier::PauseQuery &paused,
                                          const std::function<void(qint64 bytes)> &progress,
                                          std::stop_token stop) = 0;
};

// The last after-copy action of a card run.
class LightroomStep {
public:
    virtual ~LightroomStep() = default;
    // Does the Lightroom step the settings choose for the shoot; may set the task's
    // lightroomCatalog. Reports no failure.
    virtual void afterCopy(CopyTaskController &task, const QUrl &shootFolder) = 0;
    // The summary's "Open in Lightroom": opens the task's catalogue, making one first where the
    // settings ask for it. Without a Lightroom integration it opens nothing.
    virtual void open(CopyTaskController &task, const QUrl &shootFolder)
    {
        (void)task;
        (void)shootFolder;
    }
};

// Keeps the computer awake while any task is active.
class PowerManagement {
public:
    virtual ~PowerManagement() = default;
    // Identities of the active tasks' objects (never their `id`). Adding one that is there, or
    // removing one that is not, changes nothing.
    virtual void addActiveCopy(const QObject *task) = 0;
    virtual void removeActiveCopy(const QObject *task) = 0;
    virtual void updateSleepAssertion() = 0;
};

// Unmounts and powers off a card's device.
class VolumeEjector {
public:
    using Reply = std::function<void(std::optional<QString> failure)>;

    virtual ~VolumeEjector() = default;
    // Replies on the main thread with the failure as the user reads it, or none.
    virtual void eject(const QUrl &volume, Reply reply) = 0;
};

// Desktop notifications.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString &title, const QString &body) = 0;
};

// Shows a folder in the file manager.
class FileManagerReveal {
public:
    virtual ~FileManagerReveal() = default;
    virtual void reveal(const QUrl &folder) = 0;
};

// Everything one task uses of its neighbours. A new task copies `defaults()`; a creator or a test
// may replace any member before the task starts.
struct TaskServices {
    std::shared_ptr<HistorySink> history;
    std::shared_ptr<CalendarProvider> calendar;
    std::shared_ptr<NamingProvider> naming;
    std::shared_ptr<CloudUploader> cloud;
    std::shared_ptr<LightroomStep> lightroom;
    std::shared_ptr<PowerManagement> power;
    std::shared_ptr<VolumeEjector> eject;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<FileManagerReveal> reveal;
    std::shared_ptr<TaskClock> clock;
    // The network share that holds a folder, for the number of files copied at once.
    AppSettings::RemountLookup remountURL;
    // The secret of a cloud destination, for the settings snapshot.
    AppSettings::KeychainLookup keychainString;

    // The process-wide defaults: the history store, the desktop's services and the wall clock.
    // Main thread only.
    static TaskServices &defaults();
};
