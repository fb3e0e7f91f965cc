// The AI naming step: the demonstration against a loopback Messages API and the wizard's calendar
// store, the engine switches and the Claude key in the real keyring, the taught names and the
// shoot types.
#include "WizardFixture.h"

#include "platform/Keychain.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "ui/kit/StatChip.h"
#include "ui/wizard/NamingStep.h"
#include "ui/wizard/WizardComponents.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

using namespace wizardtest;
using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::TestCertificates;
using testsupport::waitUntil;
using wizard::NamingPage;

namespace {

const QByteArray messagesPath = "/v1/messages";
const QString claudeKeyAccount = QString::fromLatin1(claudeAPIKeyAccount);

QDateTime utc(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), QTimeZone::utc());
}

ShootEvent bookingFrom(const QString &title, const QDateTime &start, const QDateTime &end)
{
    ShootEvent event;
    event.title = title;
    event.start = start;
    event.end = end;
    event.calendarName = QStringLiteral("Studio");
    return event;
}

CannedReply claudeSays(const QString &text, int status = 200)
{
    const QJsonObject content{{"type", "text"}, {"text", text}};
    CannedReply reply;
    reply.status = status;
    reply.body = QJsonDocument(QJsonObject{{"content", QJsonArray{content}}}).toJson();
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

// A wizard on the naming step over a booking that the wizard's calendar store holds, and a
// Messages API on 127.0.0.1.
class NamingStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestCertificates::shared().isValid());
        world.settings.set(sk::folderNameTemplate, QStringLiteral("{name}"));
        storeBooking(wedding);
    }
    void TearDown() override
    {
        server.releaseHeldReplies();
    }

    void storeBooking(const ShootEvent &event)
    {
        const QString folder = world.folder.filePath(QStringLiteral("calendars/studio"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/calendar.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto stamp = [](const QDateTime &t) {
            return t.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8();
        };
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Studio\r\nBEGIN:VEVENT\r\n"
                   "SUMMARY:" + event.title.toUtf8() + "\r\nDTSTART:" + stamp(event.start) +
                   "\r\nDTEND:" + stamp(event.end) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    wizard::SetupWizardServices services()
    {
        wizard::SetupWizardServices s = world.services();
        s.naming.claude.baseUrl = server.url(QString());
        s.naming.claude.timeout = 2s;
        s.naming.claude.tls = TestCertificates::shared().clientConfiguration();
        // Other tests write the keyring's Claude key while these run: only the test of the key
        // itself reads it.
        s.naming.claude.apiKey = [] { return std::optional<QString>(); };
        return s;
    }

    // The wizard on the naming step with `candidate` accepted on the preview step.
    std::unique_ptr<SetupWizardView> openOnNaming(wizard::SetupWizardServices with,
                                                  std::optional<ShootEvent> candidate)
    {
        auto view = world.open(std::move(with));
        if (candidate)
            view->wizardState().candidates = {*candidate};
        WizardWorld::onStep(*view, Step::naming);
        QApplication::processEvents(); // the page's own start-up
        return view;
    }
    std::unique_ptr<SetupWizardView> openOnNaming() { return openOnNaming(services(), wedding); }

    static NamingPage *page(SetupWizardView &view)
    {
        return qobject_cast<NamingPage *>(view.page());
    }
    template <typename T> static T *child(SetupWizardView &view, const char *name)
    {
        T *found = view.page()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static bool shown(SetupWizardView &view, const char *name)
    {
        QWidget *widget = view.page()->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(view.page());
    }
    static QString demoNameText(SetupWizardView &view)
    {
        return child<QLabel>(view, "demoName")->text();
    }
    static QString originText(SetupWizardView &view)
    {
        auto *chip = child<StatChip>(view, "demoOrigin");
        return chip->isVisibleTo(view.page()) ? chip->text() : QString();
    }
    static bool settle(SetupWizardView &view)
    {
        return waitUntil([&view] { return !view.wizardState().demoRunning; }, 10000);
    }

    WizardWorld world;
    // Tuesday 4 March 2025, midday to two: after the fixture's "now", whatever the time zone.
    ShootEvent wedding = bookingFrom(QStringLiteral("Smith Wedding"), utc(4, 12), utc(4, 14));
    LoopbackHttpServer server{TestCertificates::shared().server().serverConfiguration()};
};

// The naming service's bookings held back until the test hands them over.
struct HeldCalendar {
    QList<FileCopier::CaptureWindow> asked;
    QList<std::shared_ptr<QPromise<QList<ShootEvent>>>> pending;

    NamingService::EventQuery query()
    {
        return [this](const FileCopier::CaptureWindow &window, bool, const QList<ICSFeed> &) {
            asked.append(window);
            auto promise = std::make_shared<QPromise<QList<ShootEvent>>>();
            promise->start();
            pending.append(promise);
            return promise->future();
        };
    }
    void answer(const QList<ShootEvent> &events)
    {
        for (const auto &promise : std::exchange(pending, {})) {
            promise->addResult(events);
            promise->finish();
        }
        QApplication::processEvents();
    }
};

} // namespace

TEST(NamingStepRules, TheDemoAsksAboutAtLeastTheMinuteAfterTheStart)
{
    const QDateTime start = utc(4, 12);
    const struct {
        const char *what;
        QDateTime end;
        QDateTime asked;
    } cases[] = {
        {"ends as it starts", start, start.addSecs(60)},
        {"ends before it starts", start.addSecs(-3600), start.addSecs(60)},
        {"exactly one minute", start.addSecs(60), start.addSecs(60)},
        {"one minute and a second", start.addSecs(61), start.addSecs(61)},
        {"two hours", utc(4, 14), utc(4, 14)},
    };
    for (const auto &c : cases) {
        const FileCopier::CaptureWindow window = wizard::demoWindow(bookingFrom("B", start, c.end));
        EXPECT_EQ(window.start, start) << c.what;
        EXPECT_EQ(window.end, c.asked) << c.what;
    }
}

TEST(NamingStepRules, TeachingReplacesTheTitlesExampleAndKeepsTheNewestTwenty)
{
    QList<NamingExample> examples;
    for (int i = 1; i <= 3; ++i)
        examples = wizard::withTaughtName(examples, QStringLiteral("Booking %1").arg(i),
                                          QStringLiteral("Name %1").arg(i));
    const QUuid second = examples.at(1).id;

    examples = wizard::withTaughtName(examples, QStringLiteral("BOOKING 1"), QStringLiteral("New"));
    ASSERT_EQ(examples.size(), 3);
    EXPECT_EQ(examples.at(0).id, second);
    EXPECT_EQ(examples.last().eventTitle, QStringLiteral("BOOKING 1"));
    EXPECT_EQ(examples.last().name, QStringLiteral("New"));

    for (int i = 4; i <= 21; ++i)
        examples = wizard::withTaughtName(examples, QStringLiteral("Booking %1").arg(i),
                                          QStringLiteral("Name %1").arg(i));
    ASSERT_EQ(examples.size(), 20); // 21 distinct titles: the oldest went
    EXPECT_EQ(examples.first().eventTitle, QStringLiteral("Booking 3"));
    EXPECT_EQ(examples.last().eventTitle, QStringLiteral("Booking 21"));
}

TEST(NamingStepRules, TheDemoNameFillsEveryDetailAndHonoursTheStoredExclusions)
{
    MemoryDefaultsStore store;
    AppSettings settings(store);
    NamingField room;
    room.label = QStringLiteral("Room");
    NamingField package;
    package.label = QStringLiteral("Package");
    settings.set(sk::namingFields, {room, package});
    settings.set(sk::folderNameTemplate,
                 QStringLiteral("{date} - {name} - {type} - {room} - {package}"));
    store.setString(QStringLiteral("excludedNameCharacters"), QStringLiteral("&"));
    NamingService::Suggestion suggestion{QStringLiteral("Sarah & James"), QStringLiteral("Claude"),
                                         QStringLiteral("Wedding"),
                                         {{QStringLiteral("room"), QStringLiteral("Loft")}}};
    EXPECT_EQ(wizard::demoFolderName(settings, suggestion, utc(4, 12)),
              QStringLiteral("2025-03-04 - Sarah James - Wedding - Loft"));
}

TEST_F(NamingStep, SwitchedOffShowsOnlyTheSwitchAndTheKeyRow)
{
    world.settings.set(sk::namingEngine, NamingEngine::off);
    auto view = openOnNaming();
    EXPECT_TRUE(shown(*view, "namingOff"));
    EXPECT_FALSE(shown(*view, "namingNoBooking"));
    EXPECT_FALSE(shown(*view, "namingDemo"));
    EXPECT_FALSE(view->wizardState().demoRunning) << "no demonstration while naming is off";
    auto *key = child<QLineEdit>(*view, "claudeKeyField");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), QStringLiteral("Claude API key (sk-ant-…)"));
    EXPECT_FALSE(child<QAbstractButton>(*view, "useClaude")->isEnabled());
    shoot(*view, QStringLiteral("naming-off"));

    child<QAbstractButton>(*view, "switchOnNaming")->click();
    EXPECT_EQ(world.store.stringValue(QStringLiteral("namingEngine")), QStringLiteral("auto"));
    EXPECT_TRUE(shown(*view, "namingDemo"));
    EXPECT_TRUE(view->wizardState().demoRunning) << "the demonstration starts at once";
    EXPECT_TRUE(shown(*view, "demoRunning"));

    // No key and no on-device model here: the booking's own title names it.
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(demoNameText(*view), QStringLiteral("Smith Wedding"));
    EXPECT_EQ(originText(*view), QStringLiteral("named by Calendar"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(shown(*view, "looksRight")) << "no booking pattern recorded yet";
    shoot(*view, QStringLiteral("naming-auto"));
}

TEST_F(NamingStep, UseClaudeKeepsTheKeyInTheKeyringAndSendsItOnlyToTheService)
{
    TARNWICK_REQUIRE_KEYRING();
    setClaudeAPIKey(std::nullopt);
    world.settings.set(sk::namingEngine, NamingEngine::off);
    server.setReply("POST", messagesPath, claudeSays(QStringLiteral("Sarah Smith")));
    wizard::SetupWizardServices with = services();
    with.naming.claude.apiKey = nullptr; // the keyring's
    auto view = openOnNaming(with, wedding);
    auto *key = child<QLineEdit>(*view, "claudeKeyField");
    auto *use = child<QAbstractButton>(*view, "useClaude");
    EXPECT_FALSE(shown(*view, "claudeKeyStored"));

    QTest::keyClicks(key, QStringLiteral("   "));
    EXPECT_FALSE(use->isEnabled()) << "spaces are no key";
    key->clear();
    const QString typed = QStringLiteral(" sk-ant-wizard-key ");
    QTest::keyClicks(key, typed);
    ASSERT_TRUE(use->isEnabled());
    shoot(*view, QStringLiteral("naming-off-key-typed"));
    use->click();

    EXPECT_EQ(keychainString(claudeKeyAccount), typed) << "stored exactly as typed";
    EXPECT_TRUE(key->text().isEmpty()) << "the field keeps no copy once the keyring has it";
    EXPECT_TRUE(view->wizardState().wizardClaudeKey.isEmpty());
    EXPECT_EQ(world.store.stringValue(QStringLiteral("namingEngine")), QStringLiteral("claude"));
    for (const QString &name : world.store.keys())
        EXPECT_FALSE(world.store.value(name).toString().contains(QStringLiteral("sk-ant-wizard")))
            << name.toStdString();

    ASSERT_TRUE(settle(*view));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("x-api-key").trimmed(), "sk-ant-wizard-key");
    EXPECT_EQ(demoNameText(*view), QStringLiteral("Sarah Smith"));
    EXPECT_EQ(originText(*view), QStringLiteral("named by Claude"));
    for (const QLabel *label : view->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("sk-ant"))) << "never shown back";
    shoot(*view, QStringLiteral("naming-claude"));

    // Back on the switched-off page later, the key is said to be there, not shown.
    world.settings.set(sk::namingEngine, NamingEngine::off);
    WizardWorld::onStep(*view, Step::destination);
    WizardWorld::onStep(*view, Step::naming);
    EXPECT_TRUE(shown(*view, "claudeKeyStored"));
    EXPECT_TRUE(child<QLineEdit>(*view, "claudeKeyField")->text().isEmpty());
    shoot(*view, QStringLiteral("naming-off-key-stored"));
    setClaudeAPIKey(std::nullopt);
}

TEST_F(NamingStep, AKeyringThatRefusesTheKeyIsReportedAndNothingChanges)
{
    wizard::SetupWizardServices with = services();
    QStringList accounts;
    with.cloud.writeSecret = [&accounts](const std::optional<QString> &, const QString &account) {
        accounts.append(account);
        return std::optional(SecretStoreError{QStringLiteral("No keyring is running")});
    };
    world.settings.set(sk::namingEngine, NamingEngine::off);
    auto view = openOnNaming(with, wedding);
    auto *key = child<QLineEdit>(*view, "claudeKeyField");
    QTest::keyClicks(key, QStringLiteral("sk-ant-refused"));
    child<QAbstractButton>(*view, "useClaude")->click();

    EXPECT_EQ(accounts, QStringList{claudeKeyAccount});
    ASSERT_TRUE(shown(*view, "claudeKeyError"));
    EXPECT_EQ(child<QWidget>(*view, "claudeKeyError")->accessibleName(),
              QStringLiteral("Couldn't save the key to the keyring: No keyring is running"));
    EXPECT_EQ(key->text(), QStringLiteral("sk-ant-refused")) << "kept to try again";
    EXPECT_EQ(world.settings.get(sk::namingEngine), NamingEngine::off);
    EXPECT_FALSE(view->wizardState().demoRunning);
    shoot(*view, QStringLiteral("naming-key-error"));
}

TEST_F(NamingStep, ARefusedOrSilentServiceFallsBackToTheBookingsTitle)
{
    // The time allowed counts from the connection's start: short enough to wait out here, long
    // enough for a TLS handshake on a busy machine, since the request must reach the service.
    const struct {
        const char *what;
        CannedReply reply;
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"wrong key", claudeSays(QStringLiteral("{\"type\":\"error\"}"), 401), 30s},
        {"no answer in time",
         [] {
             CannedReply held = claudeSays(QStringLiteral("Too late"));
             held.hold = true;
             return held;
         }(),
         2s},
    };
    world.settings.set(sk::namingEngine, NamingEngine::claude);
    for (const auto &c : cases) {
        wizard::SetupWizardServices with = services();
        with.naming.claude.apiKey = [] { return std::optional<QString>(QStringLiteral("sk-x")); };
        with.naming.claude.timeout = c.timeout;
        server.setReply("POST", messagesPath, c.reply);
        const qsizetype before = server.requests().size();
        auto view = openOnNaming(with, wedding);
        ASSERT_TRUE(settle(*view)) << c.what;
        EXPECT_EQ(server.requests().size(), before + 1) << c.what;
        EXPECT_EQ(demoNameText(*view), QStringLiteral("Smith Wedding")) << c.what;
        EXPECT_EQ(originText(*view), QStringLiteral("named by Calendar")) << c.what;
        server.releaseHeldReplies();
    }
}

TEST_F(NamingStep, ASecondDemoWhileOneRunsIsDroppedAndTheFirstStillLands)
{
    HeldCalendar calendar;
    wizard::SetupWizardServices with = services();
    with.naming.events = calendar.query();
    world.settings.set(sk::namePatternIndex, 0);
    auto view = openOnNaming(with, wedding);
    ASSERT_EQ(calendar.asked.size(), 1);
    EXPECT_EQ(calendar.asked.first(), wizard::demoWindow(wedding)) << "only the window is asked";
    EXPECT_TRUE(view->wizardState().demoRunning);
    EXPECT_FALSE(shown(*view, "looksRight")) << "not offered while a demonstration runs";
    EXPECT_TRUE(shown(*view, "demoRunning"));
    EXPECT_FALSE(shown(*view, "demoName"));
    shoot(*view, QStringLiteral("naming-running"));

    // Teaching saves at once, but its demonstration is dropped while the first one runs.
    QTest::keyClicks(child<QLineEdit>(*view, "correctionField"), QStringLiteral("Joe Bloggs"));
    child<QAbstractButton>(*view, "teachAndRetry")->click();
    page(*view)->runDemo();
    EXPECT_EQ(calendar.asked.size(), 1);
    EXPECT_EQ(world.settings.get(sk::namingExamples).size(), 1);

    calendar.answer({wedding});
    EXPECT_FALSE(view->wizardState().demoRunning);
    EXPECT_EQ(view->wizardState().demoName, QStringLiteral("Smith Wedding"));
    EXPECT_EQ(view->wizardState().demoOrigin, QStringLiteral("Calendar"));
    EXPECT_TRUE(shown(*view, "looksRight"));
    EXPECT_EQ(calendar.asked.size(), 1);
}

TEST_F(NamingStep, APageThatGoesDropsTheAnswerOfItsDemo)
{
    HeldCalendar calendar;
    wizard::SetupWizardServices with = services();
    with.naming.events = calendar.query();
    auto view = openOnNaming(with, wedding);
    ASSERT_EQ(calendar.asked.size(), 1);
    QPointer<NamingPage> first = page(*view);
    view->wizardState().demoName = QStringLiteral("Earlier");

    WizardWorld::onStep(*view, Step::destination);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    EXPECT_FALSE(view->wizardState().demoRunning) << "the wizard does not wait for it";
    calendar.answer({wedding});
    EXPECT_EQ(view->wizardState().demoName, QStringLiteral("Earlier"));
    EXPECT_FALSE(view->wizardState().demoOrigin);

    // Coming back runs a fresh one, which replaces the shown name.
    WizardWorld::onStep(*view, Step::naming);
    QApplication::processEvents();
    ASSERT_EQ(calendar.asked.size(), 2);
    calendar.answer({wedding});
    EXPECT_EQ(view->wizardState().demoName, QStringLiteral("Smith Wedding"));

    // A wizard closed mid-demonstration drops it the same way.
    WizardWorld::onStep(*view, Step::destination);
    WizardWorld::onStep(*view, Step::naming);
    QApplication::processEvents();
    ASSERT_EQ(calendar.asked.size(), 3);
    view.reset();
    calendar.answer({wedding});
}

TEST_F(NamingStep, LooksRightConfirmsThePatternAndUndoTakesItBack)
{
    world.settings.set(sk::namePatternSource, QStringLiteral("title"));
    world.settings.set(sk::namePatternIndex, 0);
    auto view = openOnNaming();
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(originText(*view), QStringLiteral("named by Calendar"));
    ASSERT_TRUE(shown(*view, "looksRight"));
    EXPECT_FALSE(shown(*view, "patternConfirmed"));
    shoot(*view, QStringLiteral("naming-looks-right"));

    child<QAbstractButton>(*view, "looksRight")->click();
    EXPECT_EQ(world.store.boolValue(QStringLiteral("namePatternConfirmed")), true);
    EXPECT_TRUE(shown(*view, "patternConfirmed")) << "shown while the demonstration runs too";
    EXPECT_FALSE(shown(*view, "looksRight"));
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(originText(*view), QStringLiteral("named by your pattern"));
    shoot(*view, QStringLiteral("naming-confirmed"));
    shootEnd(*view, QStringLiteral("naming-confirmed"));

    // Undo wears the focus line only when the keyboard brought the focus there.
    auto *undo = child<QAbstractButton>(*view, "undoConfirmation");
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QImage plain = undo->grab().toImage();
    undo->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(undo->hasFocus());
    EXPECT_EQ(undo->grab().toImage(), plain);
    QTest::keyClick(undo, Qt::Key_Backtab);
    ASSERT_FALSE(undo->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(undo->hasFocus());
    EXPECT_NE(undo->grab().toImage(), plain);
    shoot(*view, QStringLiteral("naming-confirmed-undo-focused"));

    undo->click();
    EXPECT_EQ(world.store.boolValue(QStringLiteral("namePatternConfirmed")), false);
    EXPECT_FALSE(shown(*view, "patternConfirmed"));
    ASSERT_TRUE(settle(*view));
    EXPECT_TRUE(shown(*view, "looksRight")) << "offered again once the new demonstration named it";
    EXPECT_EQ(originText(*view), QStringLiteral("named by Calendar"));
}

TEST_F(NamingStep, NothingFoundShowsTheHintAndOffersNoConfirmation)
{
    world.settings.set(sk::namePatternIndex, 0);
    // The calendar store no longer has the booking the preview step showed.
    QDir(world.folder.filePath(QStringLiteral("calendars"))).removeRecursively();
    auto view = openOnNaming();
    ASSERT_TRUE(settle(*view));
    EXPECT_FALSE(view->wizardState().demoName);
    EXPECT_EQ(demoNameText(*view),
              QStringLiteral("No suggestion — check your calendar has bookings"));
    EXPECT_EQ(originText(*view), QString());
    EXPECT_FALSE(shown(*view, "looksRight"));
    shoot(*view, QStringLiteral("naming-no-suggestion"));
}

TEST_F(NamingStep, TeachAndRetryStoresTheTrimmedNameForTheBooking)
{
    NamingExample older;
    older.eventTitle = QStringLiteral("SMITH WEDDING");
    older.name = QStringLiteral("Old name");
    NamingExample other;
    other.eventTitle = QStringLiteral("Jones Portrait");
    other.name = QStringLiteral("Jones");
    world.settings.set(sk::namingExamples, {older, other});
    world.settings.set(sk::namingEngine, NamingEngine::onDevice);
    auto view = openOnNaming();
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(originText(*view), QStringLiteral("named by Your training"));
    EXPECT_EQ(demoNameText(*view), QStringLiteral("Old name"));

    auto *field = child<QLineEdit>(*view, "correctionField");
    auto *teach = child<QAbstractButton>(*view, "teachAndRetry");
    EXPECT_FALSE(teach->isEnabled());
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(teach->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("   ")) << "spaces teach nothing and stay";
    EXPECT_EQ(world.settings.get(sk::namingExamples).size(), 2);

    field->clear();
    QTest::keyClicks(field, QStringLiteral("  Joe Bloggs\u00a0"));
    ASSERT_TRUE(teach->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    const QList<NamingExample> examples = world.settings.get(sk::namingExamples);
    ASSERT_EQ(examples.size(), 2);
    EXPECT_EQ(examples.at(0).eventTitle, QStringLiteral("Jones Portrait"));
    EXPECT_EQ(examples.at(1).eventTitle, QStringLiteral("Smith Wedding"));
    EXPECT_EQ(examples.at(1).name, QStringLiteral("Joe Bloggs"));
    EXPECT_TRUE(world.store.contains(QStringLiteral("namingExamples")));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(view->wizardState().correctionText.isEmpty());
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(demoNameText(*view), QStringLiteral("Joe Bloggs"));

    // The conventions field edits the setting itself.
    QTest::keyClicks(child<QLineEdit>(*view, "namingRules"), QStringLiteral("DL is me"));
    EXPECT_EQ(world.store.stringValue(QStringLiteral("namingRules")), QStringLiteral("DL is me"));
    shoot(*view, QStringLiteral("naming-on-device-taught"));
    shootEnd(*view, QStringLiteral("naming-on-device-taught"));
}

TEST_F(NamingStep, ShootTypeChipsRemoveExactlyTheirWord)
{
    world.settings.set(sk::shootTypes, {QStringLiteral("Wedding"), QStringLiteral("wedding"),
                                        QStringLiteral("Babyface"), QStringLiteral("Wedding")});
    auto view = openOnNaming();
    ASSERT_TRUE(settle(*view));
    auto *chips = child<wizard::ChipList>(*view, "shootTypeChips");
    EXPECT_TRUE(chips->isVisibleTo(view->page()));
    EXPECT_EQ(chips->chipCount(), 4);
    shootEnd(*view, QStringLiteral("naming-shoot-types"));

    QWidget *chip = chips->findChild<QWidget *>(QStringLiteral("Wedding"));
    ASSERT_NE(chip, nullptr);
    chip->findChild<QAbstractButton *>(QStringLiteral("removeShootType"))->click();
    QApplication::processEvents();
    const QStringList left{QStringLiteral("wedding"), QStringLiteral("Babyface")};
    EXPECT_EQ(world.settings.get(sk::shootTypes), left);
    EXPECT_EQ(world.store.stringListValue(QStringLiteral("shootTypes")), left);
    EXPECT_EQ(chips->chipCount(), 2);

    auto *field = child<QLineEdit>(*view, "newTypeField");
    auto *add = child<QAbstractButton>(*view, "addShootType");
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(field, QStringLiteral("  "));
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(field, QStringLiteral("Portrait"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(view->wizardState().newTypeText, QStringLiteral("  Portrait"));

    world.settings.set(sk::shootTypes, QStringList());
    QApplication::processEvents();
    EXPECT_FALSE(chips->isVisibleTo(view->page()));
}

TEST_F(NamingStep, WithoutABookingThereIsNothingToDemo)
{
    auto view = openOnNaming(services(), std::nullopt);
    EXPECT_TRUE(shown(*view, "namingNoBooking"));
    EXPECT_FALSE(shown(*view, "namingDemo"));
    EXPECT_FALSE(view->wizardState().demoRunning);
    // A correction typed without a booking teaches nothing: there is no booking to learn from.
    view->wizardState().correctionText = QStringLiteral("Joe Bloggs");
    page(*view)->saveCorrection();
    EXPECT_TRUE(world.settings.get(sk::namingExamples).isEmpty());
    shoot(*view, QStringLiteral("naming-no-booking"));
}
