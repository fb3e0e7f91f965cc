// The application's tasks carry the real Lightroom step, which waits for the feature key.

#include "ManualTimers.h"
#include "app/AppState.h"
#include "lightroom/LightroomAfterCopyStep.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The memory defaults store backs both the settings and the feature key. The task's Lightroom
// service must be the real step, holding the same settings object.
TEST(LightroomStepWiring, TasksGetTheStepAndItRunsOnlyWithTheFeatureOn)
{
    QTemporaryDir root;
    MemoryDefaultsStore defaults;
    AppSettings settings(defaults);
    settings.set(settingkeys::lightroomMode, QStringLiteral("master"));
    AppState state(settings, quietAppEnvironment(root.path()), {"tarnwick-copy"});
    CopyTaskController *task = state.makeTask(std::nullopt, false);
    ASSERT_NE(task, nullptr);
    auto *step = dynamic_cast<LightroomAfterCopyStep *>(task->services.lightroom.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->environment().settings, &settings);

    const QDir queue(LightroomCatalogWriter::queueFolder());
    const QUrl shoot = QUrl::fromLocalFile(root.filePath(QStringLiteral("2024-05-17 Smith")));
    step->afterCopy(*task, shoot);
    EXPECT_FALSE(queue.exists());

    // Turning on the feature key through the same store is what lets the second afterCopy call
    // queue a file.
    defaults.setBool(LightroomCatalogWriter::featureKey, true);
    step->afterCopy(*task, shoot);
    EXPECT_EQ(queue.entryList(QDir::Files).size(), 1);
}

} // namespace
