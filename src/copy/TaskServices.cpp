/*
 * Builds the process-wide default TaskServices from adapters that each forward one task-facing
 * interface to a desktop subsystem: the shared history store, the calendar and naming services,
 * umount, and the freedesktop notification and file-manager D-Bus services. Only ActiveCopies and
 * ShootNaming hold state: a set of task pointers and an owned NamingService. defaults() builds
 * them on its first call and returns the same object afterwards, so a member replaced on it
 * reaches every task that copies it later.
 */
#include "copy/TaskServices.h"

#include "copy/S3CloudUploader.h"
#include "history/HistoryStore.h"
#include "naming/CalendarService.h"
#include "naming/NamingService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QProcess>
#include <QSet>

namespace {

// Forwards each call to the shared HistoryStore, overriding closeUnfinished and whenWritten too,
// so neither falls back to the base class's defaults, which do nothing and call done at once.
class HistoryStoreSink final : public HistorySink {
public:
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest) override
    {
        return HistoryStore::shared().addRecord(record, manifest);
    }
    void closeUnfinished(const QUuid &id, const QString &failure) override
    {
        HistoryStore::shared().closeUnfinished(id, failure);
    }
    void whenWritten(QObject *context, std::function<void()> done) override
    {
        HistoryStore::shared().whenWritten(context, std::move(done));
    }
};

// The desktop calendar and the calendar feeds, through the application's calendar service.
class DesktopCalendar final : public CalendarProvider {
public:
    void events(const FileCopier::CaptureWindow &window, bool useSystemCalendar,
                const QList<ICSFeed> &feeds, EventsReply reply) override
    {
        CalendarService::shared().eventsAround(window.start, window.end, useSystemCalendar, feeds,
                                               QCoreApplication::instance(), std::move(reply));
    }

    QList<ShootEvent> excludingKeywords(const QList<ShootEvent> &events,
                                        const QStringList &keywords) const override
    {
        return CalendarService::excludingKeywords(events, keywords);
    }
};

class ShootNaming final : public NamingProvider {
public:
    void suggest(const FileCopier::CaptureWindow &window, const std::optional<ShootEvent> &chosen,
                 SuggestionReply reply) override
    {
        // Converts the service's Suggestion into this interface's Suggestion field by field, and
        // an empty result into std::nullopt, so callers never see NamingService's type; the
        // continuation is tied to the application object.
        m_service.suggest(window, chosen)
            .then(QCoreApplication::instance(),
                  [reply](const std::optional<NamingService::Suggestion> &found) {
                      if (!found)
                          return reply(std::nullopt);
                      reply(Suggestion{found->name, found->origin, found->type, found->extras});
                  });
    }

    QString formatFolderName(const QString &folderNameTemplate, const QString &name,
                             const QDateTime &date, const std::optional<QString> &type,
                             const QMap<QString, QString> &details) const override
    {
        return NamingService::formatFolderName(folderNameTemplate, name, date, type, details);
    }

private:
    NamingService m_service;
};

// Keeps the set of active tasks; holding the system awake comes with the application core.
class ActiveCopies final : public PowerManagement {
public:
    // Keyed by object address, so inserting a present pointer or removing an absent one leaves the
    // set unchanged, as PowerManagement promises.
    void addActiveCopy(const QObject *task) override { m_active.insert(task); }
    void removeActiveCopy(const QObject *task) override { m_active.remove(task); }
    void updateSleepAssertion() override {}

private:
    QSet<const QObject *> m_active;
};

// Unmounts the volume with umount(8), given as an argument, never through a shell.
class UmountEjector final : public VolumeEjector {
public:
    void eject(const QUrl &volume, Reply reply) override
    {
        // The process has no parent: whichever handler answers also calls deleteLater, finished
        // after a started umount and errorOccurred with FailedToStart when it never ran.
        auto *process = new QProcess;
        QObject::connect(
            process, &QProcess::finished, process,
            [process, reply](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status == QProcess::NormalExit && code == 0)
                    return reply(std::nullopt);
                // A failing umount is reported by its stderr text when it wrote any, else by its
                // code, e.g. "umount ended with status 1".
                const QString said = QString::fromUtf8(process->readAllStandardError()).trimmed();
                reply(said.isEmpty() ? QStringLiteral("umount ended with status %1").arg(code)
                                     : said);
            });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, reply](QProcess::ProcessError error) {
                             // Other errors, such as a crash, are followed by finished, which
                             // already replies; answering here as well would reply twice.
                             if (error != QProcess::FailedToStart)
                                 return;
                             process->deleteLater();
                             reply(process->errorString());
                         });
        // "--" ends umount's options, so a path beginning with '-' is still taken as the target.
        process->start(QStringLiteral("umount"), {QStringLiteral("--"), volume.toLocalFile()});
    }
};

class DesktopNotifier final : public Notifier {
public:
    void notify(const QString &title, const QString &body) override
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // Notify's arguments in order: application name, replaces id 0 for a new notification, no
        // icon, summary, body, no actions, no hints, and -1 so the server picks the timeout. The
        // reply is not awaited.
        message << QStringLiteral("Tarnwick Copy") << uint(0) << QString() << title << body
                << QStringList() << QVariantMap() << -1;
        QDBusConnection::sessionBus().asyncCall(message);
    }
};

// Asks the file manager to show the folder; opens it when no file manager answers.
class DesktopReveal final : public FileManagerReveal {
public:
    void reveal(const QUrl &folder) override
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        message << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();
        auto *watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [folder](QDBusPendingCallWatcher *call) {
                             // Any D-Bus error, including no service owning the name, falls back
                             // to xdg-open on the local path; a fallback that fails to start goes
                             // unreported.
                             call->deleteLater();
                             if (call->isError())
                                 QProcess::startDetached(QStringLiteral("xdg-open"),
                                                         {folder.toLocalFile()});
                         });
    }
};

} // namespace

TaskServices &TaskServices::defaults()
{
    // The lambda initialises the function-local static once, on the first call; lightroom,
    // remountURL and keychainString stay default-constructed.
    static TaskServices services = [] {
        TaskServices made;
        made.history = std::make_shared<HistoryStoreSink>();
        made.calendar = std::make_shared<DesktopCalendar>();
        made.naming = std::make_shared<ShootNaming>();
        made.cloud = std::make_shared<S3CloudUploader>();
        made.power = std::make_shared<ActiveCopies>();
        made.eject = std::make_shared<UmountEjector>();
        made.notifier = std::make_shared<DesktopNotifier>();
        made.reveal = std::make_shared<DesktopReveal>();
        made.clock = TaskClock::system();
        return made;
    }();
    return services;
}
