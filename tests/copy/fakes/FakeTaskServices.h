/*
 * The task and the test share the same fake objects, because FakeTaskServices holds each fake
 * through a shared_ptr and services() copies those pointers. Each fake appends its calls to public
 * lists and takes its outcome from public fields that a test sets beforehand. Only
 * FakeCloudUploader locks, because it alone is reached from worker threads; the others expect
 * calls on one thread. FakeCalendar::excludingKeywords and the remountURL and keychainString
 * look-ups compute their answers instead of replaying a set value.
 */
#pragma once

// Recording stand-ins for every neighbour of a copy task. Each records its calls; replies are
// given at once unless a test holds them to answer later. `FakeTaskServices::services()` wires
// them all into a TaskServices with a FakeTaskClock and a remount look-up that finds no share
// unless told otherwise.

#include "copy/TaskServices.h"
#include "copy/fakes/FakeTaskClock.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Stores each record with its manifest and returns failure. Once failure is set, every later
// addRecord still records the call and reports that same error.
class FakeHistory final : public HistorySink {
public:
    struct Call {
        OffloadRecord record;
        QList<ManifestEntry> manifest;
    };

    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest) override
    {
        calls.append({record, manifest});
        return failure;
    }

    QList<Call> calls;
    std::optional<HistoryError> failure;
};

class FakeCalendar final : public CalendarProvider {
public:
    struct Call {
        FileCopier::CaptureWindow window;
        bool useSystemCalendar = false;
        QList<ICSFeed> feeds;
        EventsReply reply;
    };

    // The reply callback is stored with the call either way. Unless holdReplies is set, it also
    // runs before events returns, inside the task's own call.
    void events(const FileCopier::CaptureWindow &window, bool useSystemCalendar,
                const QList<ICSFeed> &feeds, EventsReply reply) override
    {
        calls.append({window, useSystemCalendar, feeds, reply});
        if (!holdReplies)
            reply(eventsToGive);
    }

    // Keeps an event unless its title contains a trimmed keyword, case-insensitively. Blank
    // keywords exclude nothing, so an empty list keeps every event. Example: the keywords " test "
    // and "" drop "Test shoot" and keep "Wedding".
    QList<ShootEvent> excludingKeywords(const QList<ShootEvent> &events,
                                        const QStringList &keywords) const override
    {
        QList<ShootEvent> kept;
        for (const ShootEvent &event : events) {
            bool excluded = false;
            for (const QString &keyword : keywords)
                excluded =
                    excluded || (!keyword.trimmed().isEmpty() &&
                                 event.title.contains(keyword.trimmed(), Qt::CaseInsensitive));
            if (!excluded)
                kept.append(event);
        }
        return kept;
    }

    QList<ShootEvent> eventsToGive;
    bool holdReplies = false; // answer later through calls[i].reply
    QList<Call> calls;
};

class FakeNaming final : public NamingProvider {
public:
    struct SuggestCall {
        FileCopier::CaptureWindow window;
        std::optional<ShootEvent> chosen;
        SuggestionReply reply;
    };
    struct FormatCall {
        QString folderNameTemplate;
        QString name;
        QDateTime date;
        std::optional<QString> type;
        QMap<QString, QString> details;
    };

    void suggest(const FileCopier::CaptureWindow &window, const std::optional<ShootEvent> &chosen,
                 SuggestionReply reply) override
    {
        suggestCalls.append({window, chosen, reply});
        // As in FakeCalendar, the reply is kept in suggestCalls, and unless held it runs at once
        // with suggestion, which may be empty.
        if (!holdReplies)
            reply(suggestion);
    }

    QString formatFolderName(const QString &folderNameTemplate, const QString &name,
                             const QDateTime &date, const std::optional<QString> &type,
                             const QMap<QString, QString> &details) const override
    {
        // formatFolderName is const yet records its call, which is why formatCalls is mutable.
        formatCalls.append({folderNameTemplate, name, date, type, details});
        return formatted ? *formatted : name;
    }

    std::optional<Suggestion> suggestion;
    bool holdReplies = false;         // answer later through suggestCalls[i].reply
    std::optional<QString> formatted; // what formatFolderName gives; the bare name when unset
    QList<SuggestCall> suggestCalls;
    mutable QList<FormatCall> formatCalls;
};

// Called from worker threads: every member is guarded.
class FakeCloudUploader final : public CloudUploader {
public:
    struct Call {
        QString targetName;
        QString filePath;
        QString key;
    };

    // The lock covers only the recording and the failure look-up; progress runs outside it. A key
    // absent from failures yields an empty optional, and the file's whole current size is then
    // reported in one progress call. A failing key reports no progress at all.
    std::optional<QString> upload(const CloudUploadTarget &target, const QString &filePath,
                                  const QString &key, const FileCopier::PauseQuery &,
                                  const std::function<void(qint64)> &progress,
                                  std::stop_token) override
    {
        std::optional<QString> failure;
        {
            std::lock_guard held(m_lock);
            m_calls.append({target.name, filePath, key});
            failure = failures.value(key);
        }
        if (!failure && progress)
            progress(QFileInfo(filePath).size());
        return failure;
    }

    // Returns a copy taken under the lock, so a test can read it while uploads run.
    QList<Call> calls() const
    {
        std::lock_guard held(m_lock);
        return m_calls;
    }

    // Set before the run starts: the failure text per object key.
    QHash<QString, std::optional<QString>> failures;

private:
    mutable std::mutex m_lock;
    QList<Call> m_calls;
};

class FakeLightroom final : public LightroomStep {
public:
    struct Call {
        const CopyTaskController *task = nullptr;
        QUrl shootFolder;
    };

    // afterCopy and open record into separate lists, so a test can tell the two entry points
    // apart. The task pointer is kept only to compare identities.
    void afterCopy(CopyTaskController &task, const QUrl &shootFolder) override
    {
        calls.append({&task, shootFolder});
    }
    void open(CopyTaskController &task, const QUrl &shootFolder) override
    {
        opened.append({&task, shootFolder});
    }

    QList<Call> calls;
    QList<Call> opened;
};

class FakePower final : public PowerManagement {
public:
    // active is a set: adding the same task twice leaves one entry, while log shows both calls.
    void addActiveCopy(const QObject *task) override
    {
        active.insert(task);
        log.append(QStringLiteral("add"));
    }
    void removeActiveCopy(const QObject *task) override
    {
        active.remove(task);
        log.append(QStringLiteral("remove"));
    }
    void updateSleepAssertion() override { log.append(QStringLiteral("update")); }

    QSet<const QObject *> active;
    QStringList log; // "add", "remove" and "update", in call order
};

class FakeEjector final : public VolumeEjector {
public:
    // Invokes the reply synchronously with whatever failure holds, before eject returns.
    void eject(const QUrl &volume, Reply reply) override
    {
        volumes.append(volume);
        reply(failure);
    }

    QList<QUrl> volumes;
    std::optional<QString> failure;
};

class FakeNotifier final : public Notifier {
public:
    // Keeps each title and body pair in call order.
    void notify(const QString &title, const QString &body) override { notes.append({title, body}); }

    QList<std::pair<QString, QString>> notes;
};

class FakeReveal final : public FileManagerReveal {
public:
    void reveal(const QUrl &folder) override { folders.append(folder); }

    QList<QUrl> folders;
};

// Copying is deleted, so each test has exactly one owner of its fakes and of the calendar clean-up
// below.
struct FakeTaskServices {
    FakeTaskServices() = default;
    FakeTaskServices(const FakeTaskServices &) = delete;
    FakeTaskServices &operator=(const FakeTaskServices &) = delete;
    // A held reply holds the calendar it came from (as the real one does until it answers):
    // let go of the replies no test answered.
    ~FakeTaskServices() { calendar->calls.clear(); }

    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeCalendar> calendar = std::make_shared<FakeCalendar>();
    std::shared_ptr<FakeNaming> naming = std::make_shared<FakeNaming>();
    std::shared_ptr<FakeCloudUploader> cloud = std::make_shared<FakeCloudUploader>();
    std::shared_ptr<FakeLightroom> lightroom = std::make_shared<FakeLightroom>();
    std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
    std::shared_ptr<FakeEjector> eject = std::make_shared<FakeEjector>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeReveal> reveal = std::make_shared<FakeReveal>();
    // The task sees this same clock object, so a test's advance and its reading of sleeps act on
    // the task's time.
    std::shared_ptr<FakeTaskClock> clock = std::make_shared<FakeTaskClock>();
    // Folders (paths) that count as network shares, with each share's URL.
    std::shared_ptr<QHash<QString, QUrl>> shares = std::make_shared<QHash<QString, QUrl>>();
    // Maps an account to the string keychainString returns; an account without an entry gives
    // nullopt.
    std::shared_ptr<QHash<QString, QString>> secrets = std::make_shared<QHash<QString, QString>>();

    // May be called more than once. Every TaskServices it returns shares the same fakes and the
    // same shares and secrets maps, so entries added after the call still take effect.
    TaskServices services() const
    {
        TaskServices made;
        made.history = history;
        made.calendar = calendar;
        made.naming = naming;
        made.cloud = cloud;
        made.lightroom = lightroom;
        made.power = power;
        made.eject = eject;
        made.notifier = notifier;
        made.reveal = reveal;
        made.clock = clock;
        // Like the real look-up: an existing path below a share's folder is on that share.
        made.remountURL = [shares = shares](const QUrl &url) -> std::optional<QUrl> {
            const QString path = url.toLocalFile();
            // A path that does not exist on disk is never on a share, whatever the map holds.
            if (!QFileInfo::exists(path))
                return std::nullopt;
            // A path matches a share's folder itself or anything below it. The added slash stops
            // /mnt/share from matching /mnt/shared. When several folders match, the first one
            // QHash iteration yields wins.
            for (auto share = shares->cbegin(); share != shares->cend(); ++share)
                if (path == share.key() || path.startsWith(share.key() + QLatin1Char('/')))
                    return share.value();
            return std::nullopt;
        };
        made.keychainString = [secrets =
                                   secrets](const QString &account) -> std::optional<QString> {
            const auto found = secrets->constFind(account);
            if (found == secrets->constEnd())
                return std::nullopt;
            return *found;
        };
        return made;
    }
};
