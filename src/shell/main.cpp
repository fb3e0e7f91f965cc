/*
 * Starts the application and decides whether this launch runs as the single instance or hands its
 * arguments to one already running. It creates QApplication, claims the per-session SingleInstance
 * server, and exits at once when another instance takes the forwarded message. Otherwise it wraps
 * the live environment's AppState factory so every AppState it makes reports command-line copies
 * on standard error. It then builds the NocthavenCopyApp shell, routes later launches' messages
 * into it, feeds it this launch's own arguments and runs the event loop.
 */
#include "app/AppState.h"
#include "platform/OpenFileLimit.h"
#include "platform/ProcessExit.h"
#include "platform/SingleInstance.h"
#include "platform/ThreadPriority.h"
#include "shell/NocthavenCopyApp.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QSet>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A copy started from the command line says on the terminal how it ended; the application keeps
// running afterwards, as it does after any copy.
void reportWaiting(const CopyTaskController *task, const QString &waitingFor)
{
    // sourceURL() is tested before use, so a task without a source prints an empty path instead of
    // dereferencing nothing.
    const QString source = task->sourceURL() ? task->sourceURL()->toLocalFile() : QString();
    std::fprintf(stderr, "tarnwick-copy: %s: waiting for %s\n", qPrintable(source),
                 qPrintable(waitingFor));
    std::fflush(stderr);
}

// Hooks AppState so every copy task it holds reports on the terminal when it waits on the
// folder-exists question and when it reaches a final phase.
void reportLaunchCopies(AppState &state)
{
    QObject::connect(&state, &AppState::autoStartWaiting, &state,
                     [](CopyTaskController *task, const QString &waitingFor) {
                         reportWaiting(task, waitingFor);
                     });
    // Held by shared_ptr because the set must outlive this call: the tasksChanged handler and each
    // task's destroyed handler share it through their captures.
    auto watching = std::make_shared<QSet<const CopyTaskController *>>();
    QObject::connect(&state, &AppState::tasksChanged, &state, [&state, watching] {
        for (const auto &task : state.tasks()) {
            CopyTaskController *watched = task.get();
            // tasksChanged fires on every change to the list, so without this check a task would
            // gain a second set of connections each time and print every line twice.
            if (watching->contains(watched))
                continue;
            watching->insert(watched);
            // Dropping the pointer on destruction matters: a later task allocated at the same
            // address would otherwise look already watched and get no connections at all.
            QObject::connect(watched, &QObject::destroyed, &state,
                             [watching, watched] { watching->remove(watched); });
            // Without a window nobody sees the folder-exists question: say once what it waits for.
            QObject::connect(watched, &CopyTaskController::changed, watched,
                             [watched, told = std::make_shared<bool>(false)] {
                // The flag is per task and resets once the prompt is gone, so a second collision
                // on the same task is reported again. std::exchange returns the old value: the
                // first change after a prompt appears prints, and the changes that follow during
                // that same prompt return here.
                if (!watched->collisionPrompt()) {
                    *told = false;
                    return;
                }
                if (std::exchange(*told, true))
                    return;
                reportWaiting(watched, QStringLiteral("an answer: a folder named “%1” is already "
                                                      "in the destination")
                                           .arg(watched->collisionPrompt()->existing));
            });
            QObject::connect(watched, &CopyTaskController::phaseChanged, watched, [watched] {
                // Only done, failed and cancelled print a line; every other phase change is
                // ignored.
                const TaskPhase::Kind kind = watched->phase().kind();
                if (kind != TaskPhase::Kind::done && kind != TaskPhase::Kind::failed &&
                    kind != TaskPhase::Kind::cancelled)
                    return;
                const QString source =
                    watched->sourceURL() ? watched->sourceURL()->toLocalFile() : QString();
                std::fprintf(stderr, "tarnwick-copy: %s: %s\n", qPrintable(source),
                             qPrintable(watched->phase().label()));
                std::fflush(stderr);
            });
        }
    });
}

void warnIncompleteArguments(const QStringList &arguments)
{
    // A keyword present without its parsed result means it lacked its two paths. This only warns;
    // the launch still goes on.
    const LaunchArguments parsed = LaunchArguments::parse(arguments);
    if (arguments.contains(LaunchArguments::testCopyKeyword) && !parsed.testCopy)
        std::fprintf(stderr, "tarnwick-copy: -testCopy needs a source and a destination\n");
    if (arguments.contains(LaunchArguments::testTransferKeyword) && !parsed.testTransfer)
        std::fprintf(stderr, "tarnwick-copy: -testTransfer needs a source and a destination\n");
}

// With TARNWICK_LOG_FIRST_PAINT set, the wall-clock time (ms since the epoch) at which the main
// window's content is first painted goes to standard error, for measuring start-up from outside.
class FirstPaintLog : public QObject {
protected:
    // Installed on the whole application, so it sees every event. The first paint of the widget
    // named contentView prints the time and removes the filter, so only that paint is logged;
    // returning false lets the paint itself go ahead.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint &&
            watched->objectName() == QStringLiteral("contentView")) {
            std::fprintf(stderr, "tarnwick-copy: first paint at %lld\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
            qApp->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    platform::leaveOpenSslStateToProcessExit();
    platform::raiseOpenFileLimit();
    QApplication app(argc, argv);
    // Lives on main's stack for the whole of app.exec(), so the installed filter always points at
    // a live object.
    FirstPaintLog firstPaintLog;
    if (!qEnvironmentVariableIsEmpty("TARNWICK_LOG_FIRST_PAINT"))
        app.installEventFilter(&firstPaintLog);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Copy"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-copy"));
    // Read after QApplication is constructed, because QApplication::arguments() needs the
    // instance.
    const QStringList arguments = QApplication::arguments();

    // One instance per user session: a later launch hands its URL (or "show the window") over.
    SingleInstance instance(SingleInstance::defaultServerPath());
    // Left empty when the launch runs on its own; runsBackupJobs reads that empty value below.
    std::optional<SingleInstance::Start> start;
    if (!NocthavenCopyApp::runsOnItsOwn(arguments)) {
        start = instance.listen();
        switch (*start) {
        case SingleInstance::Start::listening:
            break;
        case SingleInstance::Start::anotherRuns: {
            const QByteArray message = NocthavenCopyApp::handOffMessage(arguments);
            // The running instance would drop it unread: say why here, not that it was silent.
            if (message.size() > SingleInstance::maxMessageBytes) {
                std::fprintf(stderr,
                             "tarnwick-copy: the link was refused as too long (%lld bytes; at "
                             "most %lld)\n",
                             static_cast<long long>(message.size()),
                             static_cast<long long>(SingleInstance::maxMessageBytes));
                return 1;
            }
            // A true result means the running instance took the message: this process ends with 0
            // without making a window.
            if (SingleInstance::forward(instance.serverPath(), message))
                return 0;
            std::fprintf(stderr, "tarnwick-copy: the running Tarnwick Copy did not answer\n");
            return 1;
        }
        // Not fatal: this launch carries on as a normal instance and only warns that later
        // launches cannot reach it.
        case SingleInstance::Start::unavailable:
            std::fprintf(stderr, "tarnwick-copy: later launches cannot reach this one: %s\n",
                         qPrintable(instance.errorText()));
            break;
        }
    }

    // Before the first window: a repaint waits on these threads while copies fill every core.
    platform::markInterfaceThreads();
    warnIncompleteArguments(arguments);
    // Only the running instance runs the backup jobs; a launch on its own leaves them to it.
    NocthavenCopyApp::Environment environment =
        NocthavenCopyApp::Environment::live(NocthavenCopyApp::runsBackupJobs(start));
    // The old factory is copied into makeState before the member is replaced; calling
    // environment.makeAppState from inside the new lambda would call the lambda itself.
    environment.makeAppState = [makeState = environment.makeAppState](
                                   AppSettings &settings, const QStringList &launchArguments) {
        std::unique_ptr<AppState> state = makeState(settings, launchArguments);
        reportLaunchCopies(*state);
        return state;
    };
    NocthavenCopyApp shell({QStringLiteral(TARNWICK_VERSION),
                            QUrl(QStringLiteral(TARNWICK_UPDATE_FEED_URL)), arguments},
                           std::move(environment));
    // Connected before the launch's own message is handled, so a message forwarded meanwhile
    // reaches the same receive().
    QObject::connect(&instance, &SingleInstance::messageReceived, &shell,
                     &NocthavenCopyApp::receive);
    // The launch's own arguments take the same path as messages forwarded by later launches.
    shell.receive(NocthavenCopyApp::handOffMessage(arguments));
    return app.exec();
}
