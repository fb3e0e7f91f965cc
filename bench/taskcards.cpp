// Five task cards in a window while their five tasks copy at full speed between tmpfs folders:
// the main thread's event-loop delay, probed every 10 ms during the copy (99th percentile and
// worst), and the copy's throughput against the same five tasks copying without a window.
// Goals: 99th percentile under 16 ms, worst under 50 ms, throughput within 5 %. Measured on a
// quiet machine (/0) and with every core of the benchmark's CPU affinity kept busy by a nice-0
// process the benchmark starts as the copies start and stops as they end (/1); the probes of
// every round are pooled: a round is about thirty probes, so the default of 16 rounds puts several
// hundred under the 99th percentile. TARNWICK_BENCH_ROUNDS sets the rounds.
//
// TARNWICK_BENCH_DIR picks the folder to work in (default /dev/shm, a tmpfs); it needs about
// 3 GiB free. Settings and history go to a throw-away HOME. The window is drawn on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise. TARNWICK_BENCH_TRACE=1 prints every delay above
// 16 ms with the tasks' phases and the events that held it, and where the main thread's time went
// per kind of event; TARNWICK_BENCH_TRACE_MS=N also names every event over N ms while the copies run.
// TARNWICK_BENCH_SCHEDULING ("other:0") schedules the copy threads otherwise than as built.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "platform/ThreadPriority.h"
#include "ui/card/TaskCardView.h"
#include "ui/main/CachedScrollBar.h"
#include "ui/main/CardColumn.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

constexpr int taskCount = 5;
constexpr int filesPerCard = 30;
constexpr qint64 fileSize = 10 * 1000 * 1000;

struct Workspace {
    QTemporaryDir root{QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QStringLiteral("/dev/shm")))
                           .filePath(QStringLiteral("bench-taskcards-XXXXXX"))};
    QStringList cards;
    QString destination = root.filePath(QStringLiteral("Backup"));

    Workspace()
    {
        check(root.isValid(), "making the work folder");
        for (int c = 0; c < taskCount; ++c) {
            const QString card = root.filePath(QStringLiteral("CARD_%1").arg(c));
            QDir().mkpath(card + QStringLiteral("/DCIM/100EOS"));
            for (int i = 0; i < filesPerCard; ++i)
                writeRandomFile(card + QStringLiteral("/DCIM/100EOS/IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')),
                                fileSize, unsigned(c * 1000 + i));
            cards << card;
        }
    }

    void reset() const
    {
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
    }
};

// CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Round {
    double seconds = 0;
    double mainCpuMs = 0; // the main thread's own work during the copy
    std::vector<double> delaysMs;
};

// Where the main thread's time goes, per kind of event (its type, the receiver's class and name):
// the wall and CPU time from one delivery to the next are charged to the first, so a nested event
// (a paint inside an update request) takes its own share only.
struct Tally {
    int count = 0;
    double wallMs = 0;
    double cpuMs = 0;
    double worstMs = 0;
};
using Tallies = std::map<QString, Tally>;
// An event's kind as the trace keeps it while the copies run: its type, the receiver's class (the
// meta-object's own name, so comparing pointers is enough) and name. Made into text only when
// printed, so the trace costs the thread it watches little beside its events.
using Kind = std::tuple<int, const char *, QString>;
using KindTallies = std::map<Kind, Tally>;

QString kindText(const Kind &kind)
{
    if (std::get<0>(kind) < 0)
        return QStringLiteral("  - asleep in the loop");
    return QStringLiteral("%1 %2 %3")
        .arg(std::get<0>(kind), 3)
        .arg(QString::fromLatin1(std::get<1>(kind)), std::get<2>(kind));
}

// With tracing on, names each event whose handling took longer than a frame: the time from one
// event's delivery to the next delivery (or to the loop going to sleep) is charged to the first.
// While `tallies` is set, every event's time is added there.
class SlowEvents : public QObject {
public:
    SlowEvents()
    {
        qApp->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    close();
                    m_asleep.start();
                });
    }
    ~SlowEvents() override { qApp->removeEventFilter(this); }

    // Adds the events from now on into `tallies`, until called again (with null to stop).
    void tallyInto(Tallies *tallies)
    {
        close();
        if (m_tallies) {
            for (const auto &[kind, tally] : m_kinds) {
                Tally &into = (*m_tallies)[kindText(kind)];
                into.count += tally.count;
                into.wallMs += tally.wallMs;
                into.cpuMs += tally.cpuMs;
                into.worstMs = std::max(into.worstMs, tally.worstMs);
            }
        }
        m_kinds.clear();
        m_interval.clear();
        m_intervalClock.start();
        m_tallies = tallies;
    }

    // The events since the last call, the costliest first by CPU time; a late probe names what
    // held it.
    QString takeInterval()
    {
        std::vector<std::pair<Kind, Tally>> kinds(m_interval.begin(), m_interval.end());
        std::sort(kinds.begin(), kinds.end(),
                  [](const auto &a, const auto &b) { return a.second.cpuMs > b.second.cpuMs; });
        Tally all;
        for (const auto &[kind, tally] : kinds) {
            all.count += tally.count;
            all.wallMs += tally.wallMs;
            all.cpuMs += tally.cpuMs;
        }
        const auto sleeping = m_interval.find(asleepKind());
        const Tally asleep = sleeping != m_interval.end() ? sleeping->second : Tally();
        QString text = QStringLiteral("    in %1 ms: %2 events, %3 ms wall (%4 asleep), %5 ms CPU; by CPU:\n")
                           .arg(m_intervalClock.isValid() ? m_intervalClock.nsecsElapsed() / 1e6 : 0.0, 0, 'f', 1)
                           .arg(all.count)
                           .arg(all.wallMs, 0, 'f', 1)
                           .arg(asleep.wallMs, 0, 'f', 1)
                           .arg(all.cpuMs, 0, 'f', 1);
        m_intervalClock.start();
        for (size_t i = 0; i < std::min<size_t>(kinds.size(), 12); ++i)
            text += QStringLiteral("      %1 x %2 ms wall %3 ms CPU  %4\n")
                        .arg(kinds[i].second.count, 4)
                        .arg(kinds[i].second.wallMs, 6, 'f', 1)
                        .arg(kinds[i].second.cpuMs, 5, 'f', 1)
                        .arg(kindText(kinds[i].first));
        m_interval.clear();
        return text;
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        close();
        // The loop's sleep, from its going to sleep to the next delivery: time the thread had no
        // work, or had work but waited for a core after waking.
        if (m_asleep.isValid()) {
            const double asleepMs = m_asleep.nsecsElapsed() / 1e6;
            if (asleepMs > 16 && m_tallies)
                std::fprintf(stderr, "  asleep %.1f ms before: %d to %s\n", asleepMs, int(event->type()),
                             receiver->metaObject()->className());
            if (m_tallies) {
                for (Tally *tally : {&m_kinds[asleepKind()], &m_interval[asleepKind()]}) {
                    ++tally->count;
                    tally->wallMs += asleepMs;
                    tally->worstMs = std::max(tally->worstMs, asleepMs);
                }
            }
            m_asleep.invalidate();
        }
        m_kind = Kind(int(event->type()), receiver->metaObject()->className(), receiver->objectName());
        // A timer is named by what holds it: its own class says nothing of the work it starts.
        const QObject *holder = receiver->parent();
        m_holder = holder ? holder->metaObject()->className() : nullptr;
        m_clock.start();
        m_cpu = threadCpuMs();
        return false;
    }

private:
    void close()
    {
        if (!m_clock.isValid())
            return;
        // The thread's own time beside the wall time: a gap between them is time off the CPU
        // (waiting for a core, a lock or a helper thread, or asleep in a loop turn that did not
        // announce it), not work.
        const double wallMs = m_clock.nsecsElapsed() / 1e6, cpuMs = threadCpuMs() - m_cpu;
        if (wallMs > 16 || (m_detailMs > 0 && m_tallies && wallMs > m_detailMs))
            std::fprintf(stderr, "  %s %.1f ms (%.1f ms on the CPU): %d to %s %s%s%s\n",
                         wallMs > 16 ? "slow event" : "event", wallMs, cpuMs, std::get<0>(m_kind),
                         std::get<1>(m_kind), qPrintable(std::get<2>(m_kind)), m_holder ? " in " : "",
                         m_holder ? m_holder : "");
        if (m_tallies) {
            for (Tally *tally : {&m_kinds[m_kind], &m_interval[m_kind]}) {
                ++tally->count;
                tally->wallMs += wallMs;
                tally->cpuMs += cpuMs;
                tally->worstMs = std::max(tally->worstMs, wallMs);
            }
        }
        m_clock.invalidate();
    }

    QElapsedTimer m_clock;
    QElapsedTimer m_asleep;
    double m_detailMs = qEnvironmentVariableIntValue("TARNWICK_BENCH_TRACE_MS");
    double m_cpu = 0;
    static Kind asleepKind() { return Kind(-1, "", QString()); }

    Kind m_kind;
    const char *m_holder = nullptr;
    Tallies *m_tallies = nullptr;
    KindTallies m_kinds;
    KindTallies m_interval;
    QElapsedTimer m_intervalClock;
};

// Runs the five tasks to the end, with their cards in a window when asked.
Round runTasks(const Workspace &work, bool withWindow, bool loaded, Tallies *tallies = nullptr)
{
    std::unique_ptr<SlowEvents> slowEvents;
    if (qEnvironmentVariableIsSet("TARNWICK_BENCH_TRACE"))
        slowEvents = std::make_unique<SlowEvents>();
    AppSettings &settings = AppSettings::shared();
    AppState state(settings, quietAppEnvironment(work.root.path(), AppTimers::system()), {QStringLiteral("bench")});
    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
    if (withWindow) {
        // As in the main window: the cards in a column that scrolls (with the list's own scroll
        // bar), so a card that grows or shrinks moves the column, never the window.
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
        layout = addCardColumn(*scroll);
        window.reset(scroll);
        window->resize(900, 1100);
    }
    QList<CopyTaskController *> tasks;
    for (int c = 0; c < taskCount; ++c) {
        CopyTaskController *task = state.makeTask(std::nullopt, false);
        check(task != nullptr, "making a task");
        task->services.reveal.reset();
        task->services.notifier.reset();
        task->services.eject.reset();
        task->services.lightroom.reset();
        task->manualFolderName = true;
        task->preserveStructureOverride = true;
        task->allowedExtensionsOverride = QSet<QString>();
        CopySettingsSnapshot snapshot;
        snapshot.verifyMode = QStringLiteral("xxhash");
        task->snapshotOverride = snapshot;
        task->setDestinationBase(QUrl::fromLocalFile(work.destination));
        task->setFolderName(QStringLiteral("Shoot %1").arg(c));
        if (layout)
            layout->insertWidget(layout->count() - 1, new TaskCardView(*task, state, settings));
        task->setSource(QUrl::fromLocalFile(work.cards[c]), false);
        tasks << task;
    }
    if (window)
        window->show();
    const auto allDone = [&](TaskPhase::Kind kind) {
        return std::all_of(tasks.begin(), tasks.end(), [&](const auto *t) { return t->phase().kind() == kind; });
    };
    runEventsUntil([&] { return allDone(TaskPhase::Kind::ready); });
    // The cards settle before the copies start, as they do while the user reaches for the button.
    QElapsedTimer settling;
    settling.start();
    runEventsUntil([&] { return settling.elapsed() >= 200; });

    Round round;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        round.delaysMs.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - 10.0));
        if (qEnvironmentVariableIsSet("TARNWICK_BENCH_TRACE") && round.delaysMs.back() > 16) {
            QStringList phases;
            for (const auto *t : tasks)
                phases << t->phase().label();
            std::fprintf(stderr, "%s delay %.1f ms at %.3f s: %s\n%s", withWindow ? "window" : "bare",
                         round.delaysMs.back(), clock.nsecsElapsed() / 1e9, qPrintable(phases.join(", ")),
                         slowEvents ? qPrintable(slowEvents->takeInterval()) : "");
        }
        if (slowEvents)
            slowEvents->takeInterval();
        sinceTick.start();
    });
    std::optional<CpuLoad> load;
    if (loaded)
        load.emplace();
    clock.start();
    const double cpuAtStart = threadCpuMs();
    if (slowEvents)
        slowEvents->tallyInto(tallies);
    for (CopyTaskController *task : tasks)
        task->start();
    sinceTick.start();
    probe.start();
    const auto running = [&] {
        return std::any_of(tasks.begin(), tasks.end(), [](const auto *t) { return t->isRunInFlight(); });
    };
    runEventsUntil([&] { return !running(); });
    round.seconds = clock.nsecsElapsed() / 1e9;
    round.mainCpuMs = threadCpuMs() - cpuAtStart;
    if (slowEvents)
        slowEvents->tallyInto(nullptr);
    probe.stop();
    load.reset();
    check(allDone(TaskPhase::Kind::done), "the copies");
    return round;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void cardsWhileCopying(benchmark::State &state)
{
    // As the application does before its first window: the main thread runs raised where the
    // system allows it (the figures give the nice value it had).
    static const bool marked = (platform::markInterfaceThreads(), true);
    Q_UNUSED(marked);
    // TARNWICK_BENCH_SCHEDULING ("batch:0") schedules the copies otherwise than as built.
    for (const auto &[policy, nice] :
         schedulingsFrom(qEnvironmentVariable("TARNWICK_BENCH_SCHEDULING")))
        platform::setBulkWorkScheduling({policy, nice});
    static const Workspace work;
    const bool loaded = state.range(0) == 1;
    const double megabytes = double(taskCount) * filesPerCard * fileSize / 1e6;
    double bare = 1e9, windowed = 1e9, bareCpu = 0, windowCpu = 0;
    std::vector<double> delays, bareDelays;
    Tallies tallies;
    for (auto _ : state) {
        work.reset();
        const Round without = runTasks(work, false, loaded);
        bare = std::min(bare, without.seconds);
        bareCpu += without.mainCpuMs / without.seconds / 10.0; // percent of one core
        bareDelays.insert(bareDelays.end(), without.delaysMs.begin(), without.delaysMs.end());
        work.reset();
        const Round with = runTasks(work, true, loaded, &tallies);
        windowed = std::min(windowed, with.seconds);
        windowCpu += with.mainCpuMs / with.seconds / 10.0;
        delays.insert(delays.end(), with.delaysMs.begin(), with.delaysMs.end());
    }
    work.reset();
    const double p99 = percentile(delays, 0.99), worst = percentile(delays, 1.0);
    state.counters["p99_ms"] = p99;
    state.counters["worst_ms"] = worst;
    state.counters["bare_MBps"] = megabytes / bare;
    state.counters["window_MBps"] = megabytes / windowed;
    std::printf("\nFive tasks of %d x %lld MB copying at once (tmpfs), %s, best of %lld rounds:\n"
                "  without a window: %.2f s (%.0f MB/s), event-loop delay p99 %.2f ms, worst %.2f ms\n"
                "  with five cards:  %.2f s (%.0f MB/s), event-loop delay p99 %.2f ms (goal < 16), "
                "worst %.2f ms (goal < 50), %zu probes\n"
                "  throughput with the window: %.1f %% of without (goal >= 95 %%)\n"
                "  main thread busy: %.0f %% of the copy's time without a window, %.0f %% with; "
                "it ran at nice %d\n\n",
                filesPerCard, fileSize / 1000000,
                loaded ? qPrintable(QStringLiteral("%1 busy cores").arg(CpuLoad::cores())) : "quiet",
                static_cast<long long>(state.iterations()), bare,
                megabytes / bare, percentile(bareDelays, 0.99), percentile(bareDelays, 1.0), windowed,
                megabytes / windowed, p99, worst, delays.size(), 100.0 * bare / windowed,
                bareCpu / double(state.iterations()), windowCpu / double(state.iterations()),
                getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
    if (!tallies.empty()) {
        std::vector<std::pair<QString, Tally>> kinds(tallies.begin(), tallies.end());
        std::sort(kinds.begin(), kinds.end(),
                  [](const auto &a, const auto &b) { return a.second.wallMs > b.second.wallMs; });
        double wall = 0, cpu = 0;
        for (const auto &[kind, tally] : kinds) {
            wall += tally.wallMs;
            cpu += tally.cpuMs;
        }
        std::printf("  the main thread with the window, per kind of event (type, receiver and its "
                    "name), all rounds:\n"
                    "  %8s %9s %9s %8s  %s\n",
                    "count", "wall ms", "CPU ms", "worst", "event");
        std::printf("  %8s %9.1f %9.1f %8s  %s\n", "", wall, cpu, "", "all");
        for (size_t i = 0; i < std::min<size_t>(kinds.size(), 40); ++i)
            std::printf("  %8d %9.1f %9.1f %8.1f  %s\n", kinds[i].second.count,
                        kinds[i].second.wallMs, kinds[i].second.cpuMs, kinds[i].second.worstMs,
                        qPrintable(kinds[i].first));
        std::printf("\n");
    }
}
BENCHMARK(cardsWhileCopying)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(std::max(1, qEnvironmentVariableIntValue("TARNWICK_BENCH_ROUNDS") > 0
                                 ? qEnvironmentVariableIntValue("TARNWICK_BENCH_ROUNDS")
                                 : 16))
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useThrowAwayHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runInApplication<QApplication>(argc, argv);
}
