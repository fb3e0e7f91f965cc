// The cloud destination form against a loopback Backblaze B2 API, the project's S3 test server
// and the real keyring: what it checks, what it saves, and that Cancel stops a check for good.
#include "SettingsFixture.h"

#include "platform/Keychain.h"
#include "platform/Text.h"
#include "platform/ThreadPriority.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/s3/S3Gate.h"
#include "ui/AccessibilityWalk.h"
#include "ui/settings/CloudDestinationForm.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace settingstest;
using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::S3Gate;
using testsupport::TestCertificates;
using Provider = CloudDestinationForm::Provider;
namespace sk = settingkeys;

namespace {

// The B2 API paths the loopback server answers: the tests set a GET reply for the account check on
// the first and a POST reply for the bucket listing on the second.
const QByteArray authorizePath = "/b2api/v2/b2_authorize_account";
const QByteArray listPath = "/b2api/v2/b2_list_buckets";

// Builds a canned JSON reply: the object serialised as the body with a JSON content type. Status
// defaults to 200, and a failure such as 401 still carries its JSON body, which the form reads for
// its reason text.
CannedReply json(const QJsonObject &object, int status = 200)
{
    CannedReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson();
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

// The fixture for the form tests: a settings file the form writes to, and a loopback HTTPS server,
// using the shared test certificates, that plays the B2 API.
class CloudForm : public ::testing::Test {
protected:
    // Stops a test at once if the shared certificates are invalid or the loopback server is not
    // listening, since every B2 check needs both.
    void SetUp() override
    {
        ASSERT_TRUE(TestCertificates::shared().isValid());
        ASSERT_TRUE(b2.isListening());
    }
    // Deletes the keyring secret of every cloud destination left in the settings. Each secret is
    // stored under the destination's id as text, so saved keys do not outlive the test that stored
    // them.
    void TearDown() override
    {
        for (const CloudDestination &d : file.settings->get(sk::cloudDestinations))
            setKeychainString(std::nullopt, text::uuidText(d.id));
    }

    // An account whose S3 endpoint is the test server ("s3.test", region "test").
    QJsonObject account(const QJsonValue &bucketName = QJsonValue::Null) const
    {
        // apiUrl points back at the loopback server, so the bucket listing that follows the
        // account check also reaches it. bucketName is null unless a caller passes one.
        return {{"accountId", "acct"},
                {"authorizationToken", "token"},
                {"apiUrl", b2.url(QString()).toString()},
                {"s3ApiUrl", "https://s3.test"},
                {"allowed", QJsonObject{{"capabilities", QJsonArray{"listBuckets", "writeFiles"}},
                                        {"bucketName", bucketName},
                                        {"namePrefix", QJsonValue::Null}}}};
    }
    // Sets the reply to the bucket listing, with one object per name in the given order. An empty
    // list gives an empty buckets array, the case the no-buckets test needs.
    void answerBuckets(const QStringList &names)
    {
        QJsonArray buckets;
        for (const QString &name : names)
            buckets.append(QJsonObject{{"bucketName", name}});
        b2.setReply("POST", listPath, json(QJsonObject{{"buckets", buckets}}));
    }

    // With a gate, test uploads go to it; with `aws` also the bucket-region lookups.
    CloudFormServices services(const S3Gate *gate = nullptr, bool aws = false) const
    {
        // Starts from the live services and points the B2 connection at the loopback port, with
        // the test TLS configuration, no proxy and a 10 second timeout, so no request leaves the
        // machine.
        CloudFormServices s = CloudFormServices::live();
        s.connect.b2ApiHost = QStringLiteral("127.0.0.1:%1").arg(b2.port());
        s.connect.tls = TestCertificates::shared().clientConfiguration();
        s.connect.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        s.connect.timeout = 10s;
        // With a gate, the form's S3 client options become the gate's own, so the test upload
        // lands on the gate.
        if (gate) {
            s.s3 = gate->client().options;
        }
        // With aws set as well, the global AWS host becomes the gate's endpoint and traffic goes
        // through the gate's proxy, so the bucket-region lookup also reaches the gate. Without a
        // gate, aws has no effect.
        if (gate && aws) {
            s.connect.awsGlobalHost = S3Gate::endpoint;
            s.connect.proxy = gate->proxy();
        }
        return s;
    }

    // Finds the named line edit and types into it. The assertion returns only from this helper, so
    // a test with a missing field keeps running and fails at a later check.
    static void type(CloudDestinationForm &form, const char *name, const QString &text)
    {
        auto *field = child<QLineEdit>(form, QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        typeInto(field, text);
    }
    // Polls until the form reports it is no longer busy, with a limit of 60000. It returns false
    // if the form is still busy at the limit, which the callers assert on.
    static bool settle(CloudDestinationForm &form)
    {
        return testsupport::waitUntil([&] { return !form.busy(); }, 60000);
    }

    SettingsFile file;
    // Serves TLS with the shared server configuration, which matches the client configuration that
    // services() gives the form.
    LoopbackHttpServer b2{TestCertificates::shared().server().serverConfiguration()};
};

} // namespace

// A fresh form starts on Backblaze with a disabled Connect button. A key ID of only spaces counts
// as empty, so the button stays off until the key ID has real text and the secret is filled.
TEST_F(CloudForm, ANewFormOffersTheBackblazeKeyCheck)
{
    CloudDestinationForm form(*file.settings, services());
    EXPECT_EQ(form.provider(), Provider::backblaze);
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Connect"));
    EXPECT_FALSE(form.primaryEnabled());
    type(form, "keyID", QStringLiteral("   "));
    type(form, "secret", QStringLiteral("key"));
    EXPECT_FALSE(form.primaryEnabled());
    type(form, "keyID", QStringLiteral("id"));
    EXPECT_TRUE(form.primaryEnabled());
    EXPECT_TRUE(child<QLabel>(form, QStringLiteral("help"))->text().startsWith("Backblaze → App Keys"));
}

// The provider buttons are found by object names that begin with "provider.". The lambda collects
// the accessible names of the checked ones and asserts on each call that every button reports the
// radio-button role.
TEST_F(CloudForm, TheProvidersAreRadioButtonsOfWhichOneIsOn)
{
    CloudDestinationForm form(*file.settings, services());
    const auto providers = form.findChildren<QAbstractButton *>(
        QRegularExpression(QStringLiteral("^provider\\.")));
    ASSERT_EQ(providers.size(), 3);
    const auto on = [&providers] {
        QStringList names;
        for (QAbstractButton *provider : providers) {
            EXPECT_EQ(uitest::accessibleRole(provider), QAccessible::RadioButton);
            if (uitest::accessibleState(provider).checked)
                names.append(uitest::accessibleName(provider));
        }
        return names;
    };
    EXPECT_EQ(on(), QStringList{QStringLiteral("Backblaze B2")});
    // A screen reader's press moves the choice, and pressing the chosen one keeps it.
    for (const QString &pressed : {QStringLiteral("Amazon S3"), QStringLiteral("Amazon S3")}) {
        // The object name is "provider." plus the accessible name. Pressing "Amazon S3" twice
        // checks that a second press on the chosen button leaves it as the only checked one.
        auto *button = child<QAbstractButton>(form, QStringLiteral("provider.") + pressed);
        ASSERT_NE(button, nullptr);
        uitest::doAccessibleAction(button, QAccessibleActionInterface::pressAction());
        EXPECT_EQ(form.provider(), Provider::aws);
        EXPECT_EQ(on(), QStringList{pressed});
    }
}

// The whole B2 path: key check against the loopback API, test upload to the gate, then the save
// into settings and keyring.
TEST_F(CloudForm, AValidB2KeyIsCheckedUploadedToAndSavedWithItsSecretInTheKeyring)
{
    TARNWICK_REQUIRE_KEYRING();
    S3Gate gate(S3Gate::Options{false, QStringLiteral("test")});
    TARNWICK_REQUIRE_S3_GATE(gate);
    b2.setReply("GET", authorizePath, json(account()));
    // The gate's bucket is listed before "other", and the picker is expected to preselect it.
    answerBuckets({S3Gate::bucket, QStringLiteral("other")});
    CloudDestinationForm form(*file.settings, services(&gate));
    QSignalSpy done(&form, &CloudDestinationForm::done);
    // Key ID and secret are typed with a surrounding space or tab. The saved access key ID and the
    // keychain secret must come out trimmed.
    type(form, "keyID", QStringLiteral(" ") + S3Gate::accessKeyID + QStringLiteral("\t"));
    type(form, "secret", S3Gate::secretKey + QStringLiteral(" "));
    form.pressPrimary();
    // The title changes on the press itself, before the check finishes.
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Connecting…"));
    ASSERT_TRUE(settle(form));
    // On failure the form's error text is printed, to show why no account arrived.
    ASSERT_TRUE(form.b2Account().has_value()) << form.errorText().value_or("").toStdString();
    // The endpoint is the account's s3ApiUrl without its https scheme.
    EXPECT_EQ(form.b2Account()->s3Endpoint, QStringLiteral("s3.test"));
    // No name was typed, so after the check the name field holds the provider's name.
    EXPECT_EQ(child<QLineEdit>(form, QStringLiteral("name"))->text(), QStringLiteral("Backblaze B2"));
    EXPECT_EQ(child<QComboBox>(form, QStringLiteral("bucketPicker"))->currentText(), S3Gate::bucket);
    // Its name on this desktop is the bucket shown; a screen reader reads its label too.
    EXPECT_EQ(uitest::labelOf(child<QComboBox>(form, QStringLiteral("bucketPicker"))),
              QStringLiteral("Bucket"));
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Save destination"));
    // Saved as "shoots/2025": the spaces are trimmed and the slashes at both ends are stripped.
    type(form, "prefix", QStringLiteral(" /shoots/2025/ "));

    // The second press on the same button now starts the test upload instead of a key check.
    form.pressPrimary();
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Testing upload…"));
    // done is emitted only once the upload passes and the destination is saved; on a timeout the
    // error text is printed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }))
        << form.errorText().value_or("").toStdString();
    const auto saved = file.settings->get(sk::cloudDestinations);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, QStringLiteral("Backblaze B2"));
    EXPECT_EQ(saved[0].endpoint, QStringLiteral("s3.test"));
    EXPECT_EQ(saved[0].region, QStringLiteral("test"));
    EXPECT_EQ(saved[0].bucket, S3Gate::bucket);
    EXPECT_EQ(saved[0].prefix, QStringLiteral("shoots/2025"));
    EXPECT_EQ(saved[0].accessKeyID, S3Gate::accessKeyID);
    // An empty kinds list is also what choosing all types writes in the cloud section.
    EXPECT_TRUE(saved[0].kinds.isEmpty());
    // The secret lives in the keyring under the destination's id, and the read of the store file
    // below checks that it never reaches the settings file.
    EXPECT_EQ(keychainString(text::uuidText(saved[0].id)), S3Gate::secretKey);
    QFile stored(file.store->filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(S3Gate::secretKey.toUtf8()));
    // The connection-test object is gone from the gate after the save, so the check leaves nothing
    // under the prefix.
    EXPECT_EQ(gate.object(QStringLiteral("shoots/2025/.tarnwick-connection-test")), std::nullopt);
}

TEST_F(CloudForm, B2KeyCheckFailuresShowTheirReasonAndStayInTheFirstStage)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<void(CloudFormServices &)> tune;
        QString error; // empty: a transport error of any text
    };
    // Wrong key: a 401 whose code must appear in the message. Timeout: the reply is held and the
    // timeout cut to 1s, so the check fails fast with whatever transport text arises.
    const Case cases[] = {
        {"wrong key",
         [&] { b2.setReply("GET", authorizePath, json(QJsonObject{{"code", "unauthorized"}}, 401)); },
         {}, QStringLiteral("Couldn't connect: Backblaze rejected the key (unauthorized)")},
        {"timeout",
         [&] {
             CannedReply held;
             held.hold = true;
             b2.setReply("GET", authorizePath, held);
         },
         [](CloudFormServices &s) { s.connect.timeout = 1s; }, QString()},
    };
    // Each case builds a fresh form over the same settings file, and only the timeout case tunes
    // its services.
    for (const Case &c : cases) {
        c.arrange();
        CloudFormServices s = services();
        if (c.tune)
            c.tune(s);
        CloudDestinationForm form(*file.settings, s);
        type(form, "keyID", QStringLiteral("id"));
        type(form, "secret", QStringLiteral("key"));
        form.pressPrimary();
        ASSERT_TRUE(settle(form)) << c.name;
        ASSERT_TRUE(form.errorText().has_value()) << c.name;
        // An empty expected error accepts any text, since a timeout's wording comes from the
        // transport.
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(form.errorText()->startsWith(c.error)) << form.errorText()->toStdString();
        }
        // A failed check leaves no account, keeps the Connect stage enabled for a retry and shows
        // the error widget.
        EXPECT_FALSE(form.b2Account().has_value()) << c.name;
        EXPECT_EQ(form.primaryTitle(), QStringLiteral("Connect")) << c.name;
        EXPECT_TRUE(form.primaryEnabled()) << c.name;
        EXPECT_TRUE(child<QWidget>(form, QStringLiteral("error"))->isVisibleTo(&form)) << c.name;
        // Lets go of any reply the timeout case held before the next case sets its own answers.
        b2.releaseHeldReplies();
    }
    // Neither failure saved a destination.
    EXPECT_TRUE(file.settings->get(sk::cloudDestinations).isEmpty());
}

// A key with no buckets still connects: the no-buckets note replaces the picker, and the typed
// name "Weddings" is kept instead of the provider's name. Save stays disabled because no bucket
// can be chosen.
TEST_F(CloudForm, AKeyWithoutBucketsConnectsButCannotSave)
{
    b2.setReply("GET", authorizePath, json(account()));
    answerBuckets({});
    CloudDestinationForm form(*file.settings, services());
    type(form, "name", QStringLiteral("Weddings"));
    type(form, "keyID", QStringLiteral("id"));
    type(form, "secret", QStringLiteral("key"));
    form.pressPrimary();
    ASSERT_TRUE(settle(form));
    ASSERT_TRUE(form.b2Account().has_value());
    EXPECT_TRUE(child<QWidget>(form, QStringLiteral("noBuckets"))->isVisibleTo(&form));
    EXPECT_FALSE(child<QWidget>(form, QStringLiteral("bucketPicker"))->isVisibleTo(&form));
    EXPECT_EQ(child<QLineEdit>(form, QStringLiteral("name"))->text(), QStringLiteral("Weddings"));
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Save destination"));
    EXPECT_FALSE(form.primaryEnabled());

    // Another provider and back returns to the key check with every field kept.
    form.setProvider(Provider::aws);
    // Leaving the provider and coming back drops the checked account and returns to Connect, while
    // the typed key ID stays.
    form.setProvider(Provider::backblaze);
    EXPECT_FALSE(form.b2Account().has_value());
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Connect"));
    EXPECT_EQ(child<QLineEdit>(form, QStringLiteral("keyID"))->text(), QStringLiteral("id"));
}

TEST_F(CloudForm, CancelDuringTheKeyCheckDropsItsAnswer)
{
    // The account reply is held, so the check is still in flight when Cancel comes.
    CannedReply held = json(account());
    held.hold = true;
    b2.setReply("GET", authorizePath, held);
    answerBuckets({QStringLiteral("shoots")});
    CloudDestinationForm form(*file.settings, services());
    QSignalSpy done(&form, &CloudDestinationForm::done);
    type(form, "keyID", QStringLiteral("id"));
    type(form, "secret", QStringLiteral("key"));
    form.pressPrimary();
    // Waits until the server has seen the request, so the cancel lands mid-check and not before it
    // starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !b2.requests().isEmpty(); }));
    // Cancel ends the busy state and emits done on the spot, without waiting for the request.
    form.cancel();
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(done.count(), 1);
    // Releases the late answer, then drains the work pool and queued events, so the answer has
    // every chance to arrive. It must neither fill in an account or name nor emit done a second
    // time.
    b2.releaseHeldReplies();
    platform::workPool().waitForDone(60000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.b2Account().has_value());
    EXPECT_TRUE(child<QLineEdit>(form, QStringLiteral("name"))->text().isEmpty());
    EXPECT_EQ(done.count(), 1);
}

TEST_F(CloudForm, CancelDuringTheTestUploadNeverSaves)
{
    TARNWICK_REQUIRE_KEYRING();
    S3Gate gate(S3Gate::Options{false, QStringLiteral("test")});
    TARNWICK_REQUIRE_S3_GATE(gate);
    b2.setReply("GET", authorizePath, json(account()));
    answerBuckets({S3Gate::bucket});
    CloudDestinationForm form(*file.settings, services(&gate));
    QSignalSpy done(&form, &CloudDestinationForm::done);
    type(form, "keyID", S3Gate::accessKeyID);
    type(form, "secret", S3Gate::secretKey);
    form.pressPrimary();
    // The first press finishes the key check. An enabled button means a bucket was picked and Save
    // is on offer.
    ASSERT_TRUE(settle(form));
    ASSERT_TRUE(form.primaryEnabled());
    // The second press starts the test upload, and the cancel that follows comes before its
    // answer.
    form.pressPrimary();
    // Cancelled before the upload's answer can arrive on this thread.
    form.cancel();
    // Waits for the upload work and delivers its queued result. done stays at the one from Cancel,
    // and nothing is saved in memory or on disk.
    platform::workPool().waitForDone(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(file.settings->get(sk::cloudDestinations).isEmpty());
    EXPECT_FALSE(file.onDisk().contains(QStringLiteral("cloudDestinations")));
}

TEST_F(CloudForm, TheSaveStoresWhatWasCheckedNotWhatWasTypedMeanwhile)
{
    TARNWICK_REQUIRE_KEYRING();
    S3Gate gate;
    TARNWICK_REQUIRE_S3_GATE(gate);
    // With the aws flag, the bucket-region lookup goes to the gate as well as the upload.
    CloudDestinationForm form(*file.settings, services(&gate, true));
    QSignalSpy done(&form, &CloudDestinationForm::done);
    form.setProvider(Provider::aws);
    type(form, "name", QStringLiteral("AWS backup"));
    type(form, "keyID", QStringLiteral("AKID"));
    type(form, "secret", QStringLiteral("secret-one"));
    // The bucket is typed with spaces around it, and the saved bucket must be trimmed.
    type(form, "bucket", QStringLiteral("  ") + S3Gate::bucket + QStringLiteral(" "));
    form.pressPrimary();
    // The AWS provider has no key check, so the first press goes straight to checking the bucket.
    EXPECT_EQ(form.primaryTitle(), QStringLiteral("Checking bucket…"));
    // Edits while the check runs do not change what it saves.
    type(form, "bucket", QStringLiteral("elsewhere"));
    // Like the bucket edit above, this change comes after the press and must not reach the
    // keychain.
    type(form, "secret", QStringLiteral("secret-two"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }))
        << form.errorText().value_or("").toStdString();
    const auto saved = file.settings->get(sk::cloudDestinations);
    ASSERT_EQ(saved.size(), 1);
    // Bucket, region and secret are the values from the press: the region found by the lookup and
    // "secret-one", not the later edits.
    EXPECT_EQ(saved[0].bucket, S3Gate::bucket);
    EXPECT_EQ(saved[0].region, S3Gate::region);
    // The endpoint is this fixed AWS host, not the gate's address, even though requests went to
    // the gate.
    EXPECT_EQ(saved[0].endpoint, QStringLiteral("s3.us-east-1.amazonaws.com"));
    EXPECT_EQ(keychainString(text::uuidText(saved[0].id)), QStringLiteral("secret-one"));
}

// A bucket the gate does not know gives the not-found message, and nothing is saved. The other
// fields only need to be non-empty.
TEST_F(CloudForm, AnUnknownAwsBucketIsReported)
{
    S3Gate gate;
    TARNWICK_REQUIRE_S3_GATE(gate);
    CloudDestinationForm form(*file.settings, services(&gate, true));
    form.setProvider(Provider::aws);
    for (const char *name : {"name", "keyID", "secret"})
        type(form, name, QStringLiteral("x"));
    type(form, "bucket", QStringLiteral("no-such-bucket"));
    form.pressPrimary();
    ASSERT_TRUE(settle(form));
    EXPECT_EQ(form.errorText(),
              QStringLiteral("Couldn't find that bucket — check the name (and that it exists)"));
    EXPECT_TRUE(file.settings->get(sk::cloudDestinations).isEmpty());
}

TEST_F(CloudForm, OtherS3SavesAtOnceAndAKeyringFailureSavesNothing)
{
    // Fills every field of the Other S3 provider, most with padding or slashes, to check what the
    // save trims.
    auto fill = [](CloudDestinationForm &form) {
        form.setProvider(Provider::other);
        type(form, "name", QStringLiteral(" Wasabi "));
        type(form, "endpoint", QStringLiteral(" https://s3.wasabisys.test "));
        type(form, "region", QStringLiteral("eu-1"));
        type(form, "bucket", QStringLiteral("b"));
        type(form, "prefix", QStringLiteral("/a/b/"));
        type(form, "keyID", QStringLiteral("k"));
        type(form, "secret", QStringLiteral(" s "));
    };
    CloudFormServices failing = services();
    QStringList accounts;
    // A keyring that refuses: it records which account was asked for and returns an error, which
    // the form must show as it is.
    failing.writeSecret = [&](const std::optional<QString> &, const QString &account) {
        accounts.append(account);
        return std::optional(SecretStoreError{QStringLiteral("The keyring is locked")});
    };
    {
        CloudDestinationForm form(*file.settings, failing);
        QSignalSpy done(&form, &CloudDestinationForm::done);
        fill(form);
        form.pressPrimary();
        // done has not been emitted right after the press, so a keyring failure leaves the form
        // open.
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(form.errorText(),
                  QStringLiteral("Couldn't save the key to the keyring: The keyring is locked"));
        // One write was attempted, and neither the settings nor the file on disk gained a
        // destination.
        EXPECT_EQ(accounts.size(), 1);
        EXPECT_TRUE(file.settings->get(sk::cloudDestinations).isEmpty());
        EXPECT_FALSE(file.onDisk().contains(QStringLiteral("cloudDestinations")));
    }

    CloudFormServices recording = services();
    std::optional<QString> secret;
    // A keyring that accepts and remembers the value it was given, to check that the secret is
    // trimmed.
    recording.writeSecret = [&](const std::optional<QString> &value, const QString &) {
        secret = value;
        return std::optional<SecretStoreError>();
    };
    CloudDestinationForm form(*file.settings, recording);
    QSignalSpy done(&form, &CloudDestinationForm::done);
    fill(form);
    form.pressPrimary();
    // done is already emitted right after the press, so this provider saves with no network check
    // at all.
    EXPECT_EQ(done.count(), 1);
    const auto saved = file.settings->get(sk::cloudDestinations);
    ASSERT_EQ(saved.size(), 1);
    // The name and endpoint are trimmed, the prefix "/a/b/" becomes "a/b", and the secret " s "
    // becomes "s".
    EXPECT_EQ(saved[0].name, QStringLiteral("Wasabi"));
    EXPECT_EQ(saved[0].endpoint, QStringLiteral("https://s3.wasabisys.test"));
    EXPECT_EQ(saved[0].prefix, QStringLiteral("a/b"));
    EXPECT_EQ(secret, QStringLiteral("s"));
    // No request reached the B2 server for this provider.
    EXPECT_TRUE(b2.requests().isEmpty());
}

// Cancel on an untouched form emits done and writes no destination.
TEST_F(CloudForm, CancelSavesNothing)
{
    CloudDestinationForm form(*file.settings, services());
    QSignalSpy done(&form, &CloudDestinationForm::done);
    form.cancel();
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(file.settings->get(sk::cloudDestinations).isEmpty());
}

TEST(CloudFormText, PrefixAndProviderNames)
{
    // Trims spaces and slashes at both ends: "/ /" becomes empty, yet the leading tab of "\ta/" is
    // kept while its trailing slash goes. providerNamed needs the exact label, case included.
    EXPECT_EQ(CloudDestinationForm::normalisedPrefix(QStringLiteral(" /a/b/ ")), QStringLiteral("a/b"));
    EXPECT_EQ(CloudDestinationForm::normalisedPrefix(QStringLiteral("/ /")), QString());
    EXPECT_EQ(CloudDestinationForm::normalisedPrefix(QStringLiteral("\ta/")), QStringLiteral("\ta"));
    EXPECT_EQ(CloudDestinationForm::providerNamed(QStringLiteral("Amazon S3")), Provider::aws);
    EXPECT_EQ(CloudDestinationForm::providerNamed(QStringLiteral("amazon s3")), std::nullopt);
}
