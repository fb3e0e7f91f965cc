/*
 * Starts the copy application. It sets the application's names, loads the shared settings and
 * shows the main window. It then warns about launch flags that lack their paths and builds the
 * AppState, which is handed the command line and a hook that starts settings sync. Each copy
 * task's end is echoed to stderr, and an activation request brings the window to the front. The
 * event loop runs until the application quits.
 */
#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/SettingsSync.h"

#include <QApplication>
#include <QMainWindow>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

// A copy started from the command line says on the terminal how it ended; the application keeps
// running afterwards, as it does after any copy.
void reportLaunchCopies(AppState &state)
{
    // Shared by the two lambdas below, so the set outlives this function and each task is
    // connected once however often tasksChanged fires.
    auto watching = std::make_shared<QSet<const CopyTaskController *>>();
    QObject::connect(&state, &AppState::tasksChanged, &state, [&state, watching] {
        for (const auto &task : state.tasks()) {
            CopyTaskController *watched = task.get();
            if (watching->contains(watched))
                continue;
            watching->insert(watched);
            // A destroyed controller leaves the set, so a new one that happens to get the same
            // address is watched again.
            QObject::connect(watched, &QObject::destroyed, &state,
                             [watching, watched] { watching->remove(watched); });
            // The context is the task itself, so the connection goes away with the task.
            QObject::connect(watched, &CopyTaskController::phaseChanged, watched, [watched] {
                const TaskPhase::Kind kind = watched->phase().kind();
                // Only the three end phases are printed. Any other phase change passes silently.
                if (kind != TaskPhase::Kind::done && kind != TaskPhase::Kind::failed &&
                    kind != TaskPhase::Kind::cancelled)
                    return;
                // A task with no source URL prints an empty source.
                const QString source =
                    watched->sourceURL() ? watched->sourceURL()->toLocalFile() : QString();
                std::fprintf(stderr, "tarnwick-copy: %s: %s\n", qPrintable(source),
                             qPrintable(watched->phase().label()));
                std::fflush(stderr);
            });
        }
    });
}

// A flag whose parse came out empty is reported here, before AppState sees the arguments.
void warnIncompleteArguments(const QStringList &arguments)
{
    const LaunchArguments parsed = LaunchArguments::parse(arguments);
    if (arguments.contains(QStringLiteral("-testCopy")) && !parsed.testCopy)
        std::fprintf(stderr, "tarnwick-copy: -testCopy needs a source and a destination\n");
    if (arguments.contains(QStringLiteral("-testTransfer")) && !parsed.testTransfer)
        std::fprintf(stderr, "tarnwick-copy: -testTransfer needs a source and a destination\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Copy"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-copy"));
    // Makes the shared settings exist before the window and the AppState use them.
    AppSettings::shared();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarnwick Copy"));
    window.resize(960, 640);
    window.show();

    warnIncompleteArguments(QApplication::arguments());
    AppState::Environment environment;
    environment.startSettingsSync = [] { SettingsSync::shared().start(); };
    AppState state(AppSettings::shared(), std::move(environment), QApplication::arguments());
    reportLaunchCopies(state);
    // The window lives in main until exec returns, so capturing it by reference holds for the
    // whole event loop.
    QObject::connect(&state, &AppState::activationRequested, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
