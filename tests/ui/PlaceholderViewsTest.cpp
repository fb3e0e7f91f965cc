// The views other windows build on exist with their fixed signatures and show their titles.
#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/AppSettings.h"
#include "ui/wizard/SetupWizardView.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Builds each view against settings in a throwaway folder and checks for a child label named
// placeholderTitle with some text; a view added to the list falls under the same check.
TEST(PlaceholderViews, EachShowsItsTitle)
{
    QTemporaryDir folder;
    AppSettings &settings = AppSettings::shared();
    AppState state(settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")});
    std::vector<std::unique_ptr<QWidget>> views;
    views.push_back(std::make_unique<SetupWizardView>(state, settings));
    for (const auto &view : views) {
        const auto *title = view->findChild<QLabel *>(QStringLiteral("placeholderTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(title->text().isEmpty());
    }
}
