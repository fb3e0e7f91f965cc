// Every content of a task card inside the real main window at its minimum size and at a roomy
// one: no control reaches past the window's edge, and no date, name or path is cut while there is
// room for it. The same tests run again at scale 2 on a 1920×1080 screen (960×540 points; see
// tests/CMakeLists.txt), where the window's minimum must also fit the screen.

#include "copy/fakes/FakeTaskServices.h"
#include "platform/DefaultsStore.h"
#include "ui/card/CardFixture.h"
#include "ui/card/TaskCardSections.h"
#include "ui/kit/ScreenFit.h"
#include "ui/main/ContentView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTimeZone>

namespace {

using namespace cardtest;
using taskcard::CardLabel;
using taskcard::Content;

constexpr int roomyWidth = 1100;

struct Look {
    QString name;
    Content content;
};

class CardFit : public CardFixture {
protected:
    CardFit()
    {
        // The fixture's own card is not looked at: the window shows the task with its own.
        card->hide();
        window = std::make_unique<QMainWindow>();
        window->setMinimumSize(screenfit::bounded(*window, ContentView::minimumWindowSize));
        view = new ContentView(*state, AppSettings::shared(),
                               ContentView::Environment{std::make_shared<ManualTimers>(),
                                                        FileManagerMenus(dir.filePath("bin/none"),
                                                                         dir.filePath("data"))},
                               window.get());
        window->setCentralWidget(view);
        window->resize(window->minimumSize());
        window->show();
        QApplication::processEvents();
    }

    ~CardFit() override
    {
        window.reset();
        // The shared settings go back to what the next test expects.
        AppSettings &s = AppSettings::shared();
        s.set(settingkeys::presets, {});
        s.set(settingkeys::activePresetName, std::nullopt);
        s.set(settingkeys::destinationPath, QString());
    }

    ::TaskCardView *shownCard() const
    {
        for (::TaskCardView *candidate : window->findChildren<::TaskCardView *>())
            if (candidate->isVisibleTo(window.get()))
                return candidate;
        return nullptr;
    }

    void layOut(int width)
    {
        window->resize(width, window->minimumSize().height());
        for (int i = 0; i < 3; ++i) {
            if (::TaskCardView *shown = shownCard())
                shown->refresh();
            QApplication::processEvents();
            window->layout()->activate();
        }
    }

    // Lays the window out at its minimum width and at a roomy one, renders it, and checks every
    // control and text of the card that shows `look`.
    void expectFits(const Look &look)
    {
        settle();
        for (const int width : {window->minimumSize().width(), roomyWidth}) {
            layOut(width);
            ::TaskCardView *shown = shownCard();
            ASSERT_NE(shown, nullptr) << look.name.toStdString();
            ASSERT_EQ(shown->content(), look.content) << look.name.toStdString();
            uitest::saveScreenshot(*window,
                                   QStringLiteral("fit-%1-%2").arg(look.name).arg(width),
                                   window->size());
            const auto *scroll = shown->parentWidget();
            while (scroll && !qobject_cast<const QScrollArea *>(scroll))
                scroll = scroll->parentWidget();
            ASSERT_NE(scroll, nullptr);
            const QWidget *viewport = static_cast<const QScrollArea *>(scroll)->viewport();
            const QRect inside(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size());
            const std::string where = look.name.toStdString() + " at " + std::to_string(width);
            EXPECT_LE(shown->mapTo(window.get(), QPoint(shown->width(), 0)).x(),
                      inside.right() + 1)
                << where << ": the card reaches past the window";

            for (QWidget *part : shown->findChildren<QWidget *>()) {
                if (!part->isVisibleTo(window.get()) || part->width() <= 0)
                    continue;
                const bool control = qobject_cast<QAbstractButton *>(part) ||
                                     qobject_cast<QLineEdit *>(part) ||
                                     qobject_cast<QLabel *>(part);
                if (!control)
                    continue;
                const QRect at(part->mapTo(window.get(), QPoint(0, 0)), part->size());
                const std::string what = where + ": " + part->metaObject()->className() + " " +
                                         part->objectName().toStdString() + " \"" +
                                         part->accessibleName().toStdString() + "\"";
                EXPECT_GE(at.left(), inside.left()) << what << " starts left of the window";
                EXPECT_LE(at.right(), inside.right()) << what << " ends past the window's edge";
                if (auto *label = qobject_cast<CardLabel *>(part)) {
                    EXPECT_FALSE(label->isCut()) << what << " is cut at width " << label->width();
                }
            }
        }
    }

    // Files taken from Saturday afternoon to early Tuesday: a capture range over several days.
    void spanDays(const QString &source)
    {
        const QList<QDateTime> taken = {
            QDateTime(QDate(2026, 12, 12), QTime(14, 10), QTimeZone::systemTimeZone()),
            QDateTime(QDate(2026, 12, 15), QTime(4, 38), QTimeZone::systemTimeZone())};
        const QStringList files =
            QDir(source + QStringLiteral("/DCIM/100EOS")).entryList(QDir::Files, QDir::Name);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile file(source + QStringLiteral("/DCIM/100EOS/") + files[i]);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(taken[i == 0 ? 0 : 1], QFileDevice::FileModificationTime));
        }
    }

    std::unique_ptr<QMainWindow> window;
    ContentView *view = nullptr;
};

TEST_F(CardFit, EveryContentFitsTheWindowAtItsMinimumAndAtARoomyWidth)
{
    const QSize available = screenfit::availableSize(*window);
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QStringLiteral("2")) {
        EXPECT_EQ(window->screen()->availableGeometry().size(), QSize(960, 540))
            << "the scale-2 run has its 1920×1080 screen";
    }
    // The window and the title bar above it fit the screen.
    EXPECT_LE(window->minimumSize().width(), available.width());
    EXPECT_LE(window->minimumSize().height(), available.height());
    EXPECT_LE(window->minimumSize().grownBy(screenfit::frameAllowance()).height(),
              window->screen()->availableGeometry().height());
    EXPECT_EQ(window->minimumSize().width(),
              std::min(ContentView::minimumWindowSize.width(), available.width()));
    // The window's content asks for no more than the window's minimum: the cards scroll.
    EXPECT_LE(window->layout()->totalMinimumSize().height(), window->minimumSize().height());

    // A preset with a long name, a destination, a long folder name and a range over days.
    SettingsPreset preset;
    preset.name = QStringLiteral("Weddings — two mirrors");
    AppSettings::shared().set(settingkeys::presets, {preset});
    expectFits({QStringLiteral("setup-empty"), Content::setUp});

    const QString source = makeSource(3);
    spanDays(source);
    scan(source);
    setTarget(QStringLiteral("2026-12-12 Harbour wedding Smith & Jones"));
    ASSERT_TRUE(task->captureWindow().has_value());
    expectFits({QStringLiteral("setup-ready"), Content::setUp});
    // The roomy window lays the set-up's blocks side by side.
    layOut(roomyWidth);
    EXPECT_FALSE(shownCard()->findChild<taskcard::SetUpSection *>()->isStacked());

    // Copying, held at the gate.
    const QString mirror = dir.filePath(QStringLiteral("Mirror"));
    QDir().mkpath(mirror);
    task->snapshotOverride->extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    gate->close();
    task->start();
    ASSERT_TRUE(waitFor([&] { return gate->waiting() > 0; }));
    expectFits({QStringLiteral("copying"), Content::progress});
    gate->open();
    ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));

    // The summary with everything it can show here.
    AppSettings &settings = AppSettings::shared();
    const bool lightroomWas =
        settings.defaults().boolValue(settingkeys::lightroomFeatureEnabled).value_or(false);
    const QString modeWas = settings.get(settingkeys::lightroomMode);
    settings.defaults().setBool(settingkeys::lightroomFeatureEnabled, true);
    settings.set(settingkeys::lightroomMode, QStringLiteral("shoot"));
    expectFits({QStringLiteral("summary"), Content::summary});
    settings.defaults().setBool(settingkeys::lightroomFeatureEnabled, lightroomWas);
    settings.set(settingkeys::lightroomMode, modeWas);
    // The FROM box gives the source's size, not the bytes written to both destinations.
    auto *from = shownCard()->findChild<QLabel *>(QStringLiteral("fromSubtitle"));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->text(), QStringLiteral("3 files \u00b7 3 KB"));
    EXPECT_EQ(task->copiedBytes(), 2 * (1001 + 1002 + 1003)) << "counted once per destination";

    // The failed view of the same run.
    CopyTaskControllerProbe{*task}.setPhase(
        TaskPhase::failed(QStringLiteral("1 folder and 1 file could not be copied")));
    expectFits({QStringLiteral("failed"), Content::progress});

    // The collision prompt with long folder names.
    CopyTaskControllerProbe{*task}.setPhase(TaskPhase::ready());
    CopyTaskControllerProbe{*task}.setCollisionPrompt(
        CopyTaskController::CollisionPrompt{QStringLiteral("2026-12-12 Harbour wedding Smith & Jones"),
                                            QStringLiteral("2026-12-12 Harbour wedding Smith & Jones-2")},
        false);
    expectFits({QStringLiteral("collision"), Content::collisionPrompt});
    CopyTaskControllerProbe{*task}.setCollisionPrompt(std::nullopt, false);

    // The booking choice.
    const QDateTime day(QDate(2026, 12, 12), QTime(0, 0), QTimeZone::systemTimeZone());
    const ShootEvent wedding{QStringLiteral("Smith & Jones wedding at the harbour"), std::nullopt,
                             day.addSecs(13 * 3600), day.addSecs(23 * 3600), QStringLiteral("Work"),
                             false, std::nullopt};
    const ShootEvent portraits{QStringLiteral("Family portraits"), std::nullopt,
                               day.addDays(2).addSecs(9 * 3600), day.addDays(2).addSecs(11 * 3600),
                               QStringLiteral("Home"), false, std::nullopt};
    CopyTaskControllerProbe{*task}.setEventChoices({wedding, portraits}, wedding);
    expectFits({QStringLiteral("booking"), Content::bookingChoice});
}

TEST(ScreenFit, BoundsEachSideByTheAvailableArea)
{
    const struct {
        QSize wanted;
        QSize available;
        QSize bounded;
    } cases[] = {
        {{780, 560}, {1440, 870}, {780, 560}},
        {{780, 560}, {960, 540}, {780, 540}},   // a 1080-line screen at scale 2
        {{560, 620}, {960, 513}, {560, 513}},   // the settings window under a top bar
        {{480, 580}, {400, 300}, {400, 300}},
        {{780, 560}, {}, {780, 560}},           // no screen: nothing to bound by
    };
    for (const auto &c : cases)
        EXPECT_EQ(screenfit::bounded(c.wanted, c.available), c.bounded)
            << c.wanted.width() << "x" << c.wanted.height() << " in " << c.available.width() << "x"
            << c.available.height();
}

} // namespace
