#include "copy/TaskServices.h"

#include "history/HistoryStore.h"
#include "naming/NamingService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QProcess>
#include <QSet>

namespace {

class HistoryStoreSink final : public HistorySink {
public:
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest) override
    {
        return HistoryStore::shared().addRecord(record, manifest);
    }
};

// Until the desktop calendar is read, there are no events to offer.
class NoCalendar final : public CalendarProvider {
public:
    void events(const FileCopier::CaptureWindow &, bool, const QList<ICSFeed> &,
                EventsReply reply) override
    {
        reply({});
    }

    QList<ShootEvent> excludingKeywords(const QList<ShootEvent> &events,
                                        const QStringList &keywords) const override
    {
        QStringList words;
        for (const QString &keyword : keywords)
            if (const QString word = keyword.trimmed(); !word.isEmpty())
                words.append(word);
        QList<ShootEvent> kept;
        for (const ShootEvent &event : events) {
            const bool excluded = std::any_of(words.cbegin(), words.cend(), [&](const QString &w) {
                return event.title.contains(w, Qt::CaseInsensitive);
            });
            if (!excluded)
                kept.append(event);
        }
        return kept;
    }
};

// Until the naming service suggests names, the task falls back to its dated default.
class NoNaming final : public NamingProvider {
public:
    void suggest(const FileCopier::CaptureWindow &, const std::optional<ShootEvent> &,
                 SuggestionReply reply) override
    {
        reply(std::nullopt);
    }

    QString formatFolderName(const QString &, const QString &name, const QDateTime &,
                             const std::optional<QString> &,
                             const QMap<QString, QString> &) const override
    {
        return NamingService::cleanFolderName(name);
    }
};

// Keeps the set of active tasks; holding the system awake comes with the application core.
class ActiveCopies final : public PowerManagement {
public:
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
        auto *process = new QProcess;
        QObject::connect(
            process, &QProcess::finished, process,
            [process, reply](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status == QProcess::NormalExit && code == 0)
                    return reply(std::nullopt);
                const QString said = QString::fromUtf8(process->readAllStandardError()).trimmed();
                reply(said.isEmpty() ? QStringLiteral("umount ended with status %1").arg(code)
                                     : said);
            });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, reply](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             process->deleteLater();
                             reply(process->errorString());
                         });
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
    static TaskServices services = [] {
        TaskServices made;
        made.history = std::make_shared<HistoryStoreSink>();
        made.calendar = std::make_shared<NoCalendar>();
        made.naming = std::make_shared<NoNaming>();
        made.power = std::make_shared<ActiveCopies>();
        made.eject = std::make_shared<UmountEjector>();
        made.notifier = std::make_shared<DesktopNotifier>();
        made.reveal = std::make_shared<DesktopReveal>();
        made.clock = TaskClock::system();
        return made;
    }();
    return services;
}
