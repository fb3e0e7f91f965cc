// Renders every pane of the settings window in each of its states, at 1× and 2×, into
// $TARNWICK_SCREENSHOT_DIR (nothing is written when it is unset).
#include "SettingsFixture.h"
#include "ui/ScriptedDialogs.h"
#include "ui/Screenshot.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/SettingsSync.h"
#include "naming/CalendarService.h"
#include "platform/KeyValueMirror.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"
#include "ui/settings/AfterCopySettings.h"
#include "ui/settings/AppBehaviorSettings.h"
#include "ui/settings/CalendarSettings.h"
#include "ui/settings/CloudDestinationForm.h"
#include "ui/settings/CloudDestinationSettingsSection.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/FileTypeSettings.h"
#include "ui/settings/LightroomControls.h"
#include "ui/settings/NamingSettings.h"
#include "ui/settings/SettingsView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace settingstest;
using namespace std::chrono_literals;
namespace sk = settingkeys;

namespace {

const QSize paneSize(560, 760);

class ScreenshotLightroom : public LightroomControls {
public:
    bool installed = false;
    bool mismatch = false;
    std::optional<QString> failure;
    bool isPluginInstalled() const override { return installed; }
    bool needsPlugin(const AppSettings &settings) const override
    {
        return settings.get(sk::lightroomMode) == QStringLiteral("master") ||
               !settings.get(sk::lightroomDirectWrite);
    }
    std::optional<QString> installedLightroomVersion() const override { return std::nullopt; }
    bool templateVersionMismatch(const AppSettings &) const override { return mismatch; }
    std::optional<QString> installPlugin() override
    {
        if (!failure)
            installed = true;
        return failure;
    }
};

SettingsServices screenshotServices()
{
    SettingsServices services;
    services.cloud = CloudFormServices::live();
    services.cloud.writeSecret = [](const std::optional<QString> &, const QString &) {
        return std::optional<SecretStoreError>();
    };
    services.secretExists = [](const QString &) { return false; };
    services.timers = std::make_shared<ManualTimers>();
    return services;
}

void fillSettings(AppSettings &settings)
{
    CloudDestination cloud;
    cloud.name = QStringLiteral("Backblaze — weddings");
    cloud.bucket = QStringLiteral("studio-weddings");
    cloud.prefix = QStringLiteral("offloads/2026");
    cloud.endpoint = QStringLiteral("s3.us-west-004.backblazeb2.com");
    cloud.kinds = {QStringLiteral("raw"), QStringLiteral("jpg")};
    CloudDestination aws;
    aws.name = QStringLiteral("AWS backup");
    aws.bucket = QStringLiteral("archive");
    aws.endpoint = QStringLiteral("s3.eu-west-1.amazonaws.com");
    settings.set(sk::cloudDestinations, {cloud, aws});
    NamingExample example;
    example.eventTitle = QStringLiteral("DL – Smith/Jones wedding @ Barn");
    example.name = QStringLiteral("2026-07-12 Smith & Jones Wedding");
    settings.set(sk::namingExamples, {example});
    settings.set(sk::namingRules, QStringLiteral("DL and PC are photographer initials"));
}

void shoot(QWidget &widget, const QString &name, QSize size = paneSize)
{
    uitest::saveScreenshot(widget, QStringLiteral("settings-") + name, size);
}

class SettingsScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!uitest::screenshotsWanted())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    }
    SettingsFile file;
};

} // namespace

TEST_F(SettingsScreens, Frame)
{
    AppState state(*file.settings, quietAppEnvironment(file.folder.path()),
                   {QStringLiteral("tarnwick-copy")});
    {
        SettingsView view(state, *file.settings, screenshotServices());
        shoot(view, QStringLiteral("general-empty"), QSize(560, 560));
        view.tabs()->setCurrentIndex(1);
        shoot(view, QStringLiteral("memory-card-tab"), QSize(560, 560));
        view.tabs()->setCurrentIndex(2);
        shoot(view, QStringLiteral("copy-files-tab"), QSize(560, 560));
    }
    fillSettings(*file.settings);
    state.setSettingsPane(AppState::SettingsPane::general);
    MemoryMirror mirror;
    SettingsSync sync(*file.settings, &mirror);
    SettingsServices services = screenshotServices();
    services.sync = &sync;
    services.secretExists = [](const QString &) { return true; };
    {
        AppBehaviorSettings noFolder(*file.settings, services);
        shoot(noFolder, QStringLiteral("general-sync-no-folder"), QSize(560, 560));
    }
    const QString folder = QDir::homePath() + QStringLiteral("/Dropbox/Tarnwick Settings");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    ASSERT_EQ(sync.setSyncFolder(folder), std::nullopt);
    AppBehaviorSettings general(*file.settings, services);
    shoot(general, QStringLiteral("general-filled"), QSize(560, 1100));
    auto *field = general.findChild<QLineEdit *>(QStringLiteral("claudeKey"));
    typeInto(field, QStringLiteral("sk-ant-secret"));
    shoot(general, QStringLiteral("general-key-typed"), QSize(560, 1100));
    general.saveClaudeKey();
    shoot(general, QStringLiteral("general-key-saved"), QSize(560, 1100));

    SettingsServices failing = screenshotServices();
    failing.cloud.writeSecret = [](const std::optional<QString> &, const QString &) {
        return std::optional(SecretStoreError{QStringLiteral("No keyring is running")});
    };
    AppBehaviorSettings refused(*file.settings, failing);
    typeInto(refused.findChild<QLineEdit *>(QStringLiteral("claudeKey")), QStringLiteral("sk"));
    refused.saveClaudeKey();
    refused.cloudSection()->setShowCloudForm(true);
    shoot(refused, QStringLiteral("general-key-error-form-open"), QSize(560, 1400));
}

TEST_F(SettingsScreens, CloudForm)
{
    using Provider = CloudDestinationForm::Provider;
    testsupport::LoopbackHttpServer b2{
        testsupport::TestCertificates::shared().server().serverConfiguration()};
    CloudFormServices services = screenshotServices().cloud;
    services.connect.b2ApiHost = QStringLiteral("127.0.0.1:%1").arg(b2.port());
    services.connect.tls = testsupport::TestCertificates::shared().clientConfiguration();
    services.connect.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    auto account = [&](const QStringList &buckets) {
        QJsonArray list;
        for (const QString &b : buckets)
            list.append(QJsonObject{{"bucketName", b}});
        testsupport::CannedReply reply;
        reply.body = QJsonDocument(QJsonObject{
            {"accountId", "a"}, {"authorizationToken", "t"},
            {"apiUrl", b2.url(QString()).toString()},
            {"s3ApiUrl", "https://s3.us-west-004.backblazeb2.com"},
            {"allowed", QJsonObject{{"capabilities", QJsonArray{"listBuckets", "writeFiles"}}}}})
                         .toJson();
        b2.setReply("GET", "/b2api/v2/b2_authorize_account", reply);
        testsupport::CannedReply listed;
        listed.body = QJsonDocument(QJsonObject{{"buckets", list}}).toJson();
        b2.setReply("POST", "/b2api/v2/b2_list_buckets", listed);
    };
    auto host = [](CloudDestinationForm &form) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, 16, 16, 16);
        form.setParent(box);
        layout->addWidget(&form);
        layout->addStretch(1);
        return box;
    };
    auto connectWith = [&](CloudDestinationForm &form, const QStringList &buckets) {
        account(buckets);
        typeInto(form.findChild<QLineEdit *>(QStringLiteral("keyID")), QStringLiteral("004a1b"));
        typeInto(form.findChild<QLineEdit *>(QStringLiteral("secret")), QStringLiteral("K004"));
        form.pressPrimary();
        testsupport::waitUntil([&] { return !form.busy(); });
    };

    {
        auto *form = new CloudDestinationForm(*file.settings, services);
        std::unique_ptr<QWidget> box(host(*form));
        shoot(*box, QStringLiteral("form-b2-new"), QSize(520, 360));
        connectWith(*form, {QStringLiteral("studio-weddings"), QStringLiteral("archive")});
        shoot(*box, QStringLiteral("form-b2-connected"), QSize(520, 360));
        form->setProvider(Provider::aws);
        shoot(*box, QStringLiteral("form-aws"), QSize(520, 360));
        form->setProvider(Provider::other);
        shoot(*box, QStringLiteral("form-other"), QSize(520, 440));
    }
    {
        auto *form = new CloudDestinationForm(*file.settings, services);
        std::unique_ptr<QWidget> box(host(*form));
        connectWith(*form, {});
        shoot(*box, QStringLiteral("form-b2-no-buckets"), QSize(520, 360));
    }
    {
        auto *form = new CloudDestinationForm(*file.settings, services);
        std::unique_ptr<QWidget> box(host(*form));
        testsupport::CannedReply refused;
        refused.status = 401;
        refused.body = R"({"code":"unauthorized","message":"bad"})";
        b2.setReply("GET", "/b2api/v2/b2_authorize_account", refused);
        typeInto(form->findChild<QLineEdit *>(QStringLiteral("keyID")), QStringLiteral("wrong"));
        typeInto(form->findChild<QLineEdit *>(QStringLiteral("secret")), QStringLiteral("wrong"));
        form->pressPrimary();
        testsupport::waitUntil([&] { return !form->busy(); });
        shoot(*box, QStringLiteral("form-b2-error"), QSize(520, 400));
        testsupport::CannedReply held;
        held.hold = true;
        b2.setReply("GET", "/b2api/v2/b2_authorize_account", held);
        form->pressPrimary();
        shoot(*box, QStringLiteral("form-b2-busy"), QSize(520, 360));
        form->cancel();
        b2.releaseHeldReplies();
    }
}

TEST_F(SettingsScreens, Copying)
{
    {
        CopyingSettings pane(*file.settings);
        shoot(pane, QStringLiteral("copying-default"));
    }
    AppSettings &s = *file.settings;
    s.set(sk::concurrentFilesAutomatic, false);
    s.set(sk::typeSubfoldersEnabled, true);
    s.set(sk::jpegSubfolderName, QString());
    s.set(sk::autoCreateTaskOnInsert, false);
    s.set(sk::extraDestinations, {QDir::homePath() + QStringLiteral("/Backups/Shoots"),
                                  QStringLiteral("/media/photographer/LaCie Rugged 4TB/Mirror")});
    s.set(sk::mirrorKinds, {{QDir::homePath() + QStringLiteral("/Backups/Shoots"),
                             {QStringLiteral("jpg"), QStringLiteral("raw")}}});
    // Built afresh, as the preset editor does: no switch is caught mid-animation.
    CopyingSettings pane(s);
    shoot(pane, QStringLiteral("copying-filled"), QSize(560, 900));
}

TEST_F(SettingsScreens, Files)
{
    {
        FileTypeSettings pane(*file.settings);
        shoot(pane, QStringLiteral("files-default"), QSize(560, 820));
        pane.addVideoFormats();
    }
    file.settings->set(sk::renameEnabled, true);
    file.settings->set(sk::timeShiftHours, 2);
    file.settings->set(sk::timeShiftMinutes, -30);
    FileTypeSettings pane(*file.settings);
    shoot(pane, QStringLiteral("files-filled"), QSize(560, 920));
    shoot(pane, QStringLiteral("files-narrow"), QSize(400, 1000));
}

TEST_F(SettingsScreens, Naming)
{
    {
        NamingSettings pane(*file.settings);
        shoot(pane, QStringLiteral("naming-default"));
    }
    NamingField venue;
    venue.label = QStringLiteral("Venue");
    venue.example = QStringLiteral("The Old Barn");
    NamingField second;
    second.label = QStringLiteral("Second Name");
    file.settings->set(sk::namingFields, {venue, second});
    file.settings->set(sk::namePatternIndex, 1);
    file.settings->set(sk::shootTypes, {QStringLiteral("Wedding"), QStringLiteral("Engagement")});
    NamingSettings pane(*file.settings);
    shoot(pane, QStringLiteral("naming-filled"), QSize(560, 820));
}

TEST_F(SettingsScreens, Calendars)
{
    CalendarService::Options none;
    none.storeRoot = file.folder.filePath(QStringLiteral("no-store"));
    CalendarService missing(none);
    {
        CalendarSettings pane(*file.settings, &missing);
        shoot(pane, QStringLiteral("calendars-no-access"));
    }
    const QString store = file.folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store + QStringLiteral("/system"));
    CalendarService::Options present;
    present.storeRoot = store;
    CalendarService calendar(present);
    ICSFeed feed;
    feed.name = QStringLiteral("Studio bookings");
    feed.urlString = QStringLiteral(
        "https://calendar.google.test/calendar/ical/studio%40example.test/private-0a1b2c3d4e5f/"
        "basic.ics");
    file.settings->set(sk::icsFeeds, {feed});
    file.settings->set(sk::useEventKit, false);
    CalendarSettings pane(*file.settings, &calendar);
    shoot(pane, QStringLiteral("calendars-filled"), QSize(560, 800));
}

TEST_F(SettingsScreens, AfterCopy)
{
    AppSettings &s = *file.settings;
    {
        AfterCopySettings pane(s, nullptr);
        shoot(pane, QStringLiteral("aftercopy-feature-off"));
    }
    file.store->setBool(AfterCopySettings::featureKey(), true);
    ScreenshotLightroom lightroom;
    {
        AfterCopySettings pane(s, &lightroom);
        shoot(pane, QStringLiteral("aftercopy-checklist-no-template"));
    }
    s.set(sk::lightroomTemplateCatalog, QStringLiteral("/home/p/Lightroom/Tarnwick Template.lrcat"));
    s.set(sk::lightroomMode, QStringLiteral("master"));
    {
        AfterCopySettings pane(s, &lightroom);
        shoot(pane, QStringLiteral("aftercopy-checklist-plugin"));
        lightroom.failure = QStringLiteral("The folder “Modules” could not be created.");
        pane.installPlugin();
        shoot(pane, QStringLiteral("aftercopy-install-failed"));
        lightroom.failure.reset();
        pane.installPlugin();
        shoot(pane, QStringLiteral("aftercopy-master-installed"));
    }
    s.set(sk::lightroomMode, QStringLiteral("shoot"));
    s.set(sk::lightroomCatalogPlacement, QStringLiteral("folder"));
    lightroom.mismatch = true;
    {
        AfterCopySettings pane(s, &lightroom);
        shoot(pane, QStringLiteral("aftercopy-shoot-mismatch"), QSize(560, 960));
    }
    s.set(sk::lightroomCatalogLocation, QDir::homePath() + QStringLiteral("/Pictures/Catalogues"));
    AfterCopySettings unavailable(s, nullptr);
    shoot(unavailable, QStringLiteral("aftercopy-not-available"), QSize(560, 900));
}
