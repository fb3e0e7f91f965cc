// The Rename tool's screen over a real runner and a real history folder: what enables Start, the
// preview, the re-time note, a run from the screen and a run that outlives its screen.
#include "ui/tools/RenameToolView.h"

#include "app/RenameRunner.h"
#include "history/HistoryStore.h"
#include "ui/AccessibilityWalk.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Theme.h"
#include "ui/tools/ToolWidgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

class RenameToolViewTest : public ::testing::Test {
protected:
    // The runner shares the store, so runs add records that tests can read. It is declared after
    // history, which it is built from. The shoot holds seven small JPG files.
    RenameToolViewTest() : history(folder.path() + QStringLiteral("/History")), runner(history)
    {
        QDir().mkpath(shoot());
        for (int i = 1; i <= 7; ++i)
            write(shoot() + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        // Only reveals are recorded; no open handler is installed.
        tooldesktop::setHandlers({}, [this](const QUrl &url) { revealed.append(url); });
    }
    ~RenameToolViewTest() override { tooldesktop::setHandlers({}, {}); }

    static void write(const QString &path)
    {
        QFile file(path);
        // A failed ASSERT here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    QString shoot() const { return folder.path() + QStringLiteral("/Holiday"); }

    void chooseShoot(RenameToolView &view)
    {
        // The spy exists before the click, so a listing that finishes at once is still caught.
        // Otherwise the helper waits up to five seconds.
        QSignalSpy listed(&view, &RenameToolView::listed);
        dialogs.chooseNext(shoot());
        QTest::mouseClick(find<AccentButtonStyle>(view, "sourceButton"), Qt::LeftButton);
        uitest::ScriptedDialogs::settle();
        ASSERT_TRUE(!listed.isEmpty() || listed.wait(5000));
    }

    template <typename T> T *find(QWidget &view, const char *name)
    {
        T *found = view.findChild<T *>(QString::fromUtf8(name));
        // A missing widget is reported by name, but the helper still returns null and the test
        // goes on.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir folder;
    HistoryStore history;
    RenameRunner runner;
    uitest::ScriptedDialogs dialogs;
    QList<QUrl> revealed;
};

TEST_F(RenameToolViewTest, StartNeedsSomethingToDo)
{
    RenameToolView view(runner);
    view.resize(720, 900);
    auto *start = find<AccentButtonStyle>(view, "startButton");
    EXPECT_EQ(start->text(), QStringLiteral("Start 0 files"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(find<ElidedLabel>(view, "sourceText")->fullText(),
              QStringLiteral("Choose the folder to work on"));
    uitest::saveScreenshot(view, QStringLiteral("Rename-empty"), QSize(720, 900));

    chooseShoot(view);
    EXPECT_EQ(view.files().size(), 7);
    // Seven files were listed, so both the count and the Start text show 7.
    EXPECT_EQ(find<QLabel>(view, "fileCount")->text(), QStringLiteral("· 7 files"));
    EXPECT_EQ(start->text(), QStringLiteral("Start 7 files"));
    EXPECT_FALSE(start->isEnabled()); // {orig} in place with no offset does nothing
    EXPECT_FALSE(find<QWidget>(view, "previewCard")->isVisibleTo(&view));

    // Copy mode with no destination chosen still leaves Start disabled. Choosing the Out folder
    // enables it.
    QTest::mouseClick(find<QPushButton>(view, "modeCopy"), Qt::LeftButton);
    EXPECT_EQ(view.destinationMode(), RenameToolView::Destination::copy);
    EXPECT_FALSE(start->isEnabled());
    dialogs.chooseNext(folder.path() + QStringLiteral("/Out"));
    QTest::mouseClick(find<AccentButtonStyle>(view, "destinationButton"), Qt::LeftButton);
    uitest::ScriptedDialogs::settle();
    EXPECT_TRUE(start->isEnabled()); // a plain copy
    uitest::saveScreenshot(view, QStringLiteral("Rename-copy-mode"), QSize(720, 900));
    // Both folder buttons show "Change…"; each says which folder it changes.
    EXPECT_EQ(uitest::accessibleName(find<AccentButtonStyle>(view, "sourceButton")),
              QStringLiteral("Change the folder to rename"));
    EXPECT_EQ(uitest::accessibleName(find<AccentButtonStyle>(view, "destinationButton")),
              QStringLiteral("Change where the renamed copies go"));
    // Both folder buttons show "Change…", so only their accessible names keep them apart.
    const QStringList same = uitest::sameNames(uitest::focusableControls(view));
    EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();

    QTest::mouseClick(find<QPushButton>(view, "modeInPlace"), Qt::LeftButton);
    // Surrounding spaces are ignored, so this pattern still renames nothing and Start stays
    // disabled until a -30 minute offset is set.
    view.setPattern(QStringLiteral("  {orig} "));
    EXPECT_FALSE(start->isEnabled());
    find<QSpinBox>(view, "minutesStepper")->setValue(-30);
    EXPECT_TRUE(start->isEnabled());
    auto *note = find<QLabel>(view, "shiftNote");
    EXPECT_EQ(note->text(), QStringLiteral("Files will be re-timed by -30m. Applied to file dates "
                                           "and JPG/HEIC EXIF capture times."));
    // The steppers always show a sign, so zero days reads "+0".
    EXPECT_EQ(find<QSpinBox>(view, "minutesStepper")->text(), QStringLiteral("-30"));
    EXPECT_EQ(find<QSpinBox>(view, "daysStepper")->text(), QStringLiteral("+0"));
    find<QSpinBox>(view, "minutesStepper")->setValue(0);
    // Back at zero offset, the note returns to its general wording.
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Shifts each file's dates")));
}

TEST_F(RenameToolViewTest, PreviewShowsTheFirstSixNames)
{
    RenameToolView view(runner);
    view.resize(720, 1100);
    chooseShoot(view);
    QTest::mouseClick(find<QPushButton>(view, "token-{date:yyyyMMdd}"), Qt::LeftButton);
    // A token click appends to the end of the current pattern, which starts as "{orig}".
    EXPECT_EQ(view.pattern(), QStringLiteral("{orig}{date:yyyyMMdd}"));
    view.setPattern(QStringLiteral("Trip "));
    QTest::mouseClick(find<QPushButton>(view, "token-{###}"), Qt::LeftButton);
    EXPECT_EQ(view.pattern(), QStringLiteral("Trip {###}"));
    ASSERT_TRUE(find<QWidget>(view, "previewCard")->isVisibleTo(&view));
    const auto rows = view.findChildren<QWidget *>(QStringLiteral("previewRow"));
    // Seven files give six preview rows and "… and 1 more". With {###} counting in three digits,
    // the sixth file becomes "Trip 006.jpg".
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->findChild<ElidedLabel *>(QStringLiteral("oldName"))->fullText(),
              QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(rows[5]->findChild<ElidedLabel *>(QStringLiteral("newName"))->fullText(),
              QStringLiteral("Trip 006.jpg"));
    EXPECT_EQ(find<QLabel>(view, "previewMore")->text(), QStringLiteral("… and 1 more"));
    uitest::saveScreenshot(view, QStringLiteral("Rename-preview"), QSize(720, 1100));

    // A pattern of only spaces hides the preview card.
    view.setPattern(QStringLiteral("   "));
    EXPECT_FALSE(find<QWidget>(view, "previewCard")->isVisibleTo(&view));
}

TEST_F(RenameToolViewTest, PreviewMarksANameNoFileCanHave)
{
    RenameToolView view(runner);
    view.resize(720, 1100);
    chooseShoot(view);
    const auto newName = [&view] {
        const auto rows = view.findChildren<QWidget *>(QStringLiteral("previewRow"));
        return rows.isEmpty() ? nullptr
                              : rows[0]->findChild<ElidedLabel *>(QStringLiteral("newName"));
    };
    // The NUL makes the name impossible. The first row shows the reason in the error colour,
    // marked with the "refused" property.
    view.setPattern(QStringLiteral("Trip") + QChar(u'\0'));
    ASSERT_NE(newName(), nullptr);
    EXPECT_EQ(newName()->fullText(), QStringLiteral("A file name cannot hold a NUL character"));
    EXPECT_TRUE(newName()->property("refused").toBool());
    EXPECT_EQ(newName()->palette().color(QPalette::WindowText), theme::errorColor());

    view.setPattern(QStringLiteral("Trip"));
    ASSERT_NE(newName(), nullptr);
    // The original extension is kept, so the pattern "Trip" gives Trip.jpg.
    EXPECT_EQ(newName()->fullText(), QStringLiteral("Trip.jpg"));
    EXPECT_FALSE(newName()->property("refused").toBool());
}

TEST_F(RenameToolViewTest, RunFromTheScreen)
{
    RenameToolView view(runner);
    view.resize(720, 1100);
    chooseShoot(view);
    view.setPattern(QStringLiteral("Trip {#}"));
    QSignalSpy relisted(&view, &RenameToolView::listed);
    QTest::mouseClick(find<AccentButtonStyle>(view, "startButton"), Qt::LeftButton);
    // While the run goes on, Start reads "Working…" and is disabled.
    EXPECT_EQ(find<AccentButtonStyle>(view, "startButton")->text(), QStringLiteral("Working…"));
    EXPECT_FALSE(find<AccentButtonStyle>(view, "startButton")->isEnabled());
    // A second screen made meanwhile cannot start another run.
    RenameToolView other(runner);
    EXPECT_FALSE(find<AccentButtonStyle>(other, "startButton")->isEnabled());
    EXPECT_EQ(find<AccentButtonStyle>(other, "startButton")->text(), QStringLiteral("Working…"));

    runner.waitForRun();
    // The screen lists its folder again after the run. With {#} unpadded, the files become Trip 1
    // to Trip 7.
    ASSERT_TRUE(!relisted.isEmpty() || relisted.wait(5000));
    EXPECT_EQ(view.resultText(), QStringLiteral("7 renamed"));
    EXPECT_EQ(find<QLabel>(view, "resultText")->text(), QStringLiteral("7 renamed"));
    // A screen reader reads the result as its name.
    EXPECT_EQ(uitest::accessibleName(find<QLabel>(view, "resultText")), QStringLiteral("7 renamed"));
    EXPECT_TRUE(find<QWidget>(view, "result")->isVisibleTo(&view));
    EXPECT_TRUE(QFileInfo::exists(shoot() + QStringLiteral("/Trip 7.jpg")));
    EXPECT_EQ(QFileInfo(view.files().first()).fileName(), QStringLiteral("Trip 1.jpg"));
    ASSERT_EQ(history.records().size(), 1);
    EXPECT_EQ(history.records().first().folderName, QStringLiteral("Renamed Holiday"));
    uitest::saveScreenshot(view, QStringLiteral("Rename-result"), QSize(720, 1100));

    QTest::mouseClick(find<AccentButtonStyle>(view, "revealButton"), Qt::LeftButton);
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(shoot())});
    // A new source hides the result.
    chooseShoot(view);
    EXPECT_FALSE(view.resultText().has_value());
    EXPECT_FALSE(find<QWidget>(view, "result")->isVisibleTo(&view));
}

TEST_F(RenameToolViewTest, FailuresSayWhichFilesWereNotDone)
{
    RenameToolView view(runner);
    view.resize(720, 1100);
    chooseShoot(view);
    // The copy folder is a file: every copy fails and the screen names each file.
    write(folder.path() + QStringLiteral("/Out"));
    view.setDestinationMode(RenameToolView::Destination::copy);
    dialogs.chooseNext(folder.path() + QStringLiteral("/Out"));
    view.chooseDestination();
    uitest::ScriptedDialogs::settle();
    QSignalSpy relisted(&view, &RenameToolView::listed);
    view.startRename();
    runner.waitForRun();
    ASSERT_TRUE(!relisted.isEmpty() || relisted.wait(5000));
    EXPECT_EQ(view.resultText(), QStringLiteral("0 copied · 7 failed"));
    auto *failures = find<QLabel>(view, "failureText");
    EXPECT_TRUE(failures->isVisibleTo(&view));
    // Six failures are named, the seventh is counted as "… and 1 more", and a closing line says
    // nothing was copied.
    EXPECT_EQ(failures->text().split(u'\n'),
              (QStringList{
                  QStringLiteral("Not copied:"), QStringLiteral("  IMG_0001.jpg: Not a directory"),
                  QStringLiteral("  IMG_0002.jpg: Not a directory"),
                  QStringLiteral("  IMG_0003.jpg: Not a directory"),
                  QStringLiteral("  IMG_0004.jpg: Not a directory"),
                  QStringLiteral("  IMG_0005.jpg: Not a directory"),
                  QStringLiteral("  IMG_0006.jpg: Not a directory"),
                  QStringLiteral("  … and 1 more"), QStringLiteral("No file was copied.")}));
    EXPECT_FALSE(history.records().first().success);
    uitest::saveScreenshot(view, QStringLiteral("Rename-failed"), QSize(720, 1100));
    // In copy mode, revealing shows the copy folder rather than the source.
    view.openInFileManager();
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(folder.path() + QStringLiteral("/Out"))});
}

TEST_F(RenameToolViewTest, ARunOutlivesItsScreen)
{
    auto view = std::make_unique<RenameToolView>(runner);
    chooseShoot(*view);
    // A non-zero offset with the default pattern makes this a re-time run, recorded as "Re-timed
    // Holiday".
    view->setOffset({1, 0, 0});
    view->startRename();
    view.reset(); // the tool is left mid-run
    runner.waitForRun();
    ASSERT_EQ(history.records().size(), 1);
    EXPECT_EQ(history.records().first().folderName, QStringLiteral("Re-timed Holiday"));
    history.waitForWrites();
    // A fresh store over the same directory sees the record, so it reached disk even though its
    // screen was gone.
    EXPECT_EQ(HistoryStore(history.directory()).records().size(), 1);
}

} // namespace
