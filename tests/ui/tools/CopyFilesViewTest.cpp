// The Copy Files tool over a real application state: the form, its defaults, the file-manager
// hand-off with the destination guess, the reasons "Start copy" stays off, and a started transfer.
#include "ui/tools/CopyFilesView.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/AccessibilityWalk.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/card/TaskCardView.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/tools/ToolWidgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QStringList kDefaultsKeys{QStringLiteral("copyFilesSource"),
                                QStringLiteral("copyFilesDestination"),
                                QStringLiteral("copyFilesTypes"), QStringLiteral("copyFilesVideo"),
                                QStringLiteral("transferOrigins")};

class CopyFilesViewTest : public ::testing::Test {
protected:
    CopyFilesViewTest()
        : settings(AppSettings::shared()),
          state(settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")})
    {
        clearDefaults();
        QDir().mkpath(path("Shoot/DCIM"));
        QDir().mkpath(path("Archive"));
        QFile file(path("Shoot/DCIM/IMG_0001.CR3"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("raw");
    }
    ~CopyFilesViewTest() override { clearDefaults(); }

    void clearDefaults()
    {
        for (const QString &key : kDefaultsKeys)
            settings.defaults().remove(key);
    }
    QString path(const char *relative) const
    {
        return folder.path() + u'/' + QString::fromUtf8(relative);
    }
    QUrl url(const char *relative) const { return QUrl::fromLocalFile(path(relative)); }

    template <typename T> T *find(CopyFilesView &view, const char *name)
    {
        T *found = view.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir folder;
    AppSettings &settings;
    AppState state;
    uitest::ScriptedDialogs dialogs;
};

TEST_F(CopyFilesViewTest, PresetExtensions)
{
    EXPECT_EQ(CopyFilesView::standardExtensions().size(), 23);
    EXPECT_EQ(CopyFilesView::presetExtensions(QStringLiteral("all"), true), std::nullopt);
    EXPECT_EQ(CopyFilesView::presetExtensions(QStringLiteral("RAW"), false), std::nullopt);
    EXPECT_EQ(CopyFilesView::presetExtensions(QStringLiteral("jpg"), false),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")}));
    const QStringList raw = *CopyFilesView::presetExtensions(QStringLiteral("raw"), true);
    EXPECT_EQ(raw.mid(0, 20), CopyFilesView::standardExtensions().mid(0, 20));
    EXPECT_EQ(raw.mid(20), CopyFilesView::videoExtensions());
    EXPECT_EQ(raw.size(), 30);
    EXPECT_EQ(*CopyFilesView::presetExtensions(QStringLiteral("rawjpg"), false),
              CopyFilesView::standardExtensions());
}

TEST_F(CopyFilesViewTest, IntroThenAnEmptyForm)
{
    CopyFilesView view(state, settings);
    view.resize(720, 640);
    EXPECT_FALSE(view.showSetup());
    EXPECT_TRUE(find<QWidget>(view, "intro")->isVisibleTo(&view));
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-intro"), QSize(720, 640));

    QTest::mouseClick(find<AccentButtonStyle>(view, "introButton"), Qt::LeftButton);
    EXPECT_TRUE(view.showSetup());
    EXPECT_FALSE(find<QWidget>(view, "intro")->isVisibleTo(&view));
    EXPECT_EQ(find<ElidedLabel>(view, "sourceText")->fullText(),
              QStringLiteral("Choose the folder to copy"));
    EXPECT_EQ(find<ElidedLabel>(view, "destinationText")->fullText(),
              QStringLiteral("The folder is copied into this location"));
    auto *source = find<AccentButtonStyle>(view, "sourceButton");
    EXPECT_EQ(source->text(), QStringLiteral("Choose…"));
    EXPECT_TRUE(source->prominent());
    EXPECT_FALSE(find<AccentButtonStyle>(view, "destinationButton")->prominent());
    EXPECT_FALSE(find<AccentButtonStyle>(view, "startButton")->isEnabled());
    EXPECT_FALSE(find<AccentButtonStyle>(view, "videoChip")->isVisibleTo(&view));
    EXPECT_TRUE(find<AccentButtonStyle>(view, "chip-all")->prominent());
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-form-empty"), QSize(720, 640));

    // Choosing both folders enables it, whatever the preset.
    dialogs.chooseNext(path("Shoot"));
    QTest::mouseClick(source, Qt::LeftButton);
    uitest::ScriptedDialogs::settle();
    EXPECT_TRUE(find<AccentButtonStyle>(view, "destinationButton")->prominent());
    EXPECT_FALSE(find<AccentButtonStyle>(view, "startButton")->isEnabled());
    dialogs.chooseNext(path("Archive"));
    QTest::mouseClick(find<AccentButtonStyle>(view, "destinationButton"), Qt::LeftButton);
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(source->text(), QStringLiteral("Change…"));
    for (const char *chip : {"chip-rawjpg", "chip-raw", "chip-jpg", "chip-all"}) {
        QTest::mouseClick(find<AccentButtonStyle>(view, chip), Qt::LeftButton);
        EXPECT_TRUE(find<AccentButtonStyle>(view, "startButton")->isEnabled()) << chip;
    }
    QTest::mouseClick(find<AccentButtonStyle>(view, "chip-raw"), Qt::LeftButton);
    QTest::mouseClick(find<AccentButtonStyle>(view, "videoChip"), Qt::LeftButton);
    EXPECT_EQ(find<AccentButtonStyle>(view, "videoChip")->text(), QStringLiteral("✓ Video"));
    // A screen reader hears the type sets as one choice, the chosen one checked, and the video
    // switch as a check box.
    for (const char *chip : {"chip-all", "chip-rawjpg", "chip-raw", "chip-jpg"}) {
        auto *segment = find<AccentButtonStyle>(view, chip);
        EXPECT_EQ(uitest::accessibleRole(segment), QAccessible::RadioButton) << chip;
        EXPECT_EQ(uitest::accessibleState(segment).checked, QLatin1String(chip) == "chip-raw")
            << chip;
    }
    EXPECT_EQ(uitest::accessibleRole(find<AccentButtonStyle>(view, "videoChip")),
              QAccessible::CheckBox);
    EXPECT_TRUE(uitest::accessibleState(find<AccentButtonStyle>(view, "videoChip")).checked);
    // The two folder buttons read "Change…" both, and say what each changes.
    EXPECT_EQ(uitest::accessibleName(source), QStringLiteral("Change the folder to copy"));
    EXPECT_EQ(uitest::accessibleName(find<AccentButtonStyle>(view, "destinationButton")),
              QStringLiteral("Change where the folder is copied to"));
    const QStringList same = uitest::sameNames(uitest::focusableControls(view));
    EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-form-ready"), QSize(720, 640));
    QTest::mouseClick(find<AccentButtonStyle>(view, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(view.showSetup());
    EXPECT_EQ(view.formTypes(), QStringLiteral("raw")); // cancel keeps the fields
}

TEST_F(CopyFilesViewTest, DefaultsFillTheForm)
{
    settings.defaults().setString(QStringLiteral("copyFilesSource"), path("Shoot"));
    settings.defaults().setString(QStringLiteral("copyFilesDestination"), QString());
    settings.defaults().setString(QStringLiteral("copyFilesTypes"), QStringLiteral("all"));
    settings.defaults().setBool(QStringLiteral("copyFilesVideo"), true);
    CopyFilesView view(state, settings);
    view.openForm();
    EXPECT_EQ(view.setupSource(), url("Shoot"));
    EXPECT_EQ(view.setupDestination(), std::nullopt); // an empty default counts as none
    EXPECT_TRUE(view.formVideo());
    EXPECT_FALSE(find<AccentButtonStyle>(view, "videoChip")->isVisibleTo(&view));

    settings.defaults().setString(QStringLiteral("copyFilesTypes"), QStringLiteral("odd"));
    view.openForm();
    for (const char *chip : {"chip-all", "chip-rawjpg", "chip-raw", "chip-jpg"})
        EXPECT_FALSE(find<AccentButtonStyle>(view, chip)->prominent()) << chip;
    EXPECT_TRUE(find<AccentButtonStyle>(view, "videoChip")->isVisibleTo(&view));
}

TEST_F(CopyFilesViewTest, HandOffGuessesTheDestination)
{
    // An earlier transfer copied Shoot into Archive.
    CopyTaskController::recordTransferOrigins(url("Archive/Shoot"), url("Shoot"));
    CopyFilesView view(state, settings);
    view.resize(720, 640);
    EXPECT_FALSE(view.showSetup()); // nothing pending: the form stays closed

    state.setPendingTaskSource(url("Archive/Shoot"));
    state.setOpenCopyFiles(true);
    EXPECT_FALSE(state.openCopyFiles());
    EXPECT_FALSE(state.pendingTaskSource().has_value());
    EXPECT_TRUE(view.showSetup());
    EXPECT_EQ(view.setupSource(), url("Archive/Shoot"));
    EXPECT_EQ(view.setupDestination(), QUrl::fromLocalFile(folder.path()));
    EXPECT_TRUE(view.destinationGuessed());
    EXPECT_TRUE(find<QWidget>(view, "guessedLabel")->isVisibleTo(&view));
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-form-guessed"), QSize(720, 640));

    dialogs.chooseNext(path("Archive"));
    view.chooseDestination();
    uitest::ScriptedDialogs::settle();
    EXPECT_FALSE(view.destinationGuessed());
    EXPECT_FALSE(find<QWidget>(view, "guessedLabel")->isVisibleTo(&view));

    // Source and destination together: no guess.
    state.setPendingTaskSource(url("Shoot"));
    state.setPendingTaskDestination(url("Shoot/DCIM"));
    state.setOpenCopyFiles(true);
    EXPECT_EQ(view.setupDestination(), url("Shoot/DCIM"));
    EXPECT_FALSE(view.destinationGuessed());

    // "Copy to here" alone keeps the source the form held.
    state.setPendingTaskDestination(url("Archive"));
    state.setOpenCopyFiles(true);
    EXPECT_EQ(view.setupSource(), url("Shoot"));
    EXPECT_EQ(view.setupDestination(), url("Archive"));
    EXPECT_FALSE(view.destinationGuessed());
}

TEST_F(CopyFilesViewTest, StartStaysOffWithTheReason)
{
    EXPECT_EQ(CopyFilesView::startBlockReason(0, url("Shoot"), url("Archive")), QString());
    EXPECT_EQ(CopyFilesView::startBlockReason(0, url("Shoot"), std::nullopt), QString());
    const QString inside = CopyFilesView::startBlockReason(0, url("Shoot"), url("Shoot/DCIM"));
    EXPECT_TRUE(inside.contains(QStringLiteral("inside"))) << inside.toStdString();
    EXPECT_FALSE(CopyFilesView::startBlockReason(0, url("Shoot"), url("Shoot")).isEmpty());
    // Copying Shoot into its own parent would land on Shoot itself.
    EXPECT_FALSE(
        CopyFilesView::startBlockReason(0, url("Shoot"), QUrl::fromLocalFile(folder.path()))
            .isEmpty());
    // A link into the source is still inside it.
    QFile::link(path("Shoot/DCIM"), path("link"));
    EXPECT_FALSE(CopyFilesView::startBlockReason(0, url("Shoot"), url("link")).isEmpty());
    EXPECT_FALSE(CopyFilesView::startBlockReason(5, url("Shoot"), url("Archive")).isEmpty());

    CopyFilesView view(state, settings);
    view.resize(720, 640);
    state.setPendingTaskSource(url("Shoot"));
    state.setPendingTaskDestination(url("Shoot/DCIM"));
    state.setOpenCopyFiles(true);
    auto *start = find<AccentButtonStyle>(view, "startButton");
    auto *reason = find<QLabel>(view, "startReason");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(reason->isVisibleTo(&view));
    EXPECT_EQ(reason->text(), inside);
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-form-inside"), QSize(720, 640));
    view.startTransfer();
    EXPECT_TRUE(state.tasks().isEmpty());

    for (int i = 0; i < AppState::maxTasks; ++i)
        ASSERT_NE(state.makeTask(std::nullopt, false), nullptr);
    view.chooseDestination();
    dialogs.choose(path("Archive"));
    uitest::ScriptedDialogs::settle();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(reason->text().startsWith(QStringLiteral("Five copies")));
}

TEST_F(CopyFilesViewTest, StartHandsTheTransferToTheState)
{
    CopyFilesView view(state, settings);
    view.resize(720, 640);
    state.setPendingTaskSource(url("Shoot"));
    state.setPendingTaskDestination(url("Archive"));
    state.setOpenCopyFiles(true);
    view.selectPreset(QStringLiteral("raw"));
    QTest::mouseClick(find<AccentButtonStyle>(view, "startButton"), Qt::LeftButton);
    EXPECT_FALSE(view.showSetup());
    ASSERT_EQ(state.tasks().size(), 1);
    const auto &task = state.tasks().first();
    EXPECT_TRUE(task->isFileTransfer);
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot"));
    EXPECT_EQ(task->destinationBase(), url("Archive"));
    EXPECT_TRUE(task->allowedExtensionsOverride->contains(QStringLiteral("cr3")));
    EXPECT_FALSE(task->allowedExtensionsOverride->contains(QStringLiteral("jpg")));

    const auto cards = view.findChildren<TaskCardView *>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->property("taskId").toUuid(), task->id());
    EXPECT_TRUE(find<AccentButtonStyle>(view, "newTransferButton")->isVisibleTo(&view));
    EXPECT_FALSE(find<QWidget>(view, "intro")->isVisibleTo(&view));
    uitest::saveScreenshot(view, QStringLiteral("CopyFiles-with-transfer"), QSize(720, 640));

    // A card task is never listed here; a removed transfer takes its card along.
    ASSERT_NE(state.makeTask(std::nullopt, false), nullptr);
    EXPECT_EQ(view.findChildren<TaskCardView *>().size(), 1);
    state.removeTask(task.get());
    EXPECT_TRUE(view.findChildren<TaskCardView *>().isEmpty());
    EXPECT_TRUE(find<QWidget>(view, "intro")->isVisibleTo(&view));
}

} // namespace
