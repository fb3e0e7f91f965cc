/*
 * Gathers the details of one S3 destination for Backblaze B2, Amazon S3 or another S3-compatible
 * service, checks them off the main thread where the provider allows, stores the secret key and
 * appends the destination to the settings. A provider segment calls setProvider, and layOutFields
 * rebuilds the visible rows, then refresh updates the segments, error line and primary button.
 * pressPrimary picks a path by provider and B2 stage. connectB2, testUploadAndSave and
 * detectRegionAndSave go through runCheck, whose m_check counter drops stale answers. Their
 * success, and saveWithoutCheck, end in saveDestination, which writes the secret first and then
 * the settings list, and emits done.
 */
#include "ui/settings/CloudDestinationForm.h"

#include "model/AppSettings.h"
#include "naming/OffMainThread.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Every required-field test and every saved value goes through this, so a field holding only
// whitespace counts as empty.
QString trimmed(const QLineEdit *field)
{
    return text::trimWhitespace(field->text());
}

// Caption shown under the buttons; the other provider, and any value outside the switch, falls
// through to the generic text.
QString helpText(CloudDestinationForm::Provider provider)
{
    switch (provider) {
    case CloudDestinationForm::Provider::backblaze:
        return QStringLiteral(
            "Backblaze → App Keys → Add a New Application Key (read & write on your bucket). "
            "Paste it here and Connect — endpoint, region and buckets are found automatically.");
    case CloudDestinationForm::Provider::aws:
        return QStringLiteral("An IAM key with s3:PutObject on the bucket. The bucket's region is "
                              "detected automatically.");
    case CloudDestinationForm::Provider::other:
        break;
    }
    return QStringLiteral(
        "Any S3-compatible service (Wasabi, MinIO…) — details from your provider's console.");
}

// Each field gets an object name so it can be found by name; a secret field masks what is typed.
QLineEdit *makeField(const QString &name, bool secret, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        // A secret never leaves the field through the clipboard or a drag.
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setDragEnabled(false);
    }
    return field;
}

} // namespace

// Only writeSecret is set here; the connect and S3 options keep their defaults, and awsDomain
// keeps its default.
CloudFormServices CloudFormServices::live()
{
    CloudFormServices services;
    services.writeSecret = &setKeychainString;
    return services;
}

CloudDestinationForm::CloudDestinationForm(AppSettings &settings, CloudFormServices services,
                                           QWidget *parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services)),
      m_fields(new QVBoxLayout), m_name(makeField(QStringLiteral("name"), false, this)),
      m_keyID(makeField(QStringLiteral("keyID"), false, this)),
      m_secret(makeField(QStringLiteral("secret"), true, this)),
      m_bucket(makeField(QStringLiteral("bucket"), false, this)),
      m_prefix(makeField(QStringLiteral("prefix"), false, this)),
      m_endpoint(makeField(QStringLiteral("endpoint"), false, this)),
      m_region(makeField(QStringLiteral("region"), false, this)),
      m_connectedRow(new QWidget(this)), m_connectedText(nullptr),
      m_bucketPicker(new QComboBox(m_connectedRow)),
      m_noBuckets(settingsui::symbolLabel(symbol("exclamationmark.triangle.fill"),
                                          QStringLiteral("Connected, but the key can't list any "
                                                         "buckets"),
                                          theme::orange(), this)),
      m_error(settingsui::symbolLabel(symbol("exclamationmark.triangle.fill"), QString(),
                                      theme::orange(), this)),
      m_primary(new AccentButtonStyle(QString(), true, this)),
      m_cancel(new AccentButtonStyle(QStringLiteral("Cancel"), false, this)),
      m_help(settingsui::captionLabel(QString(), this))
{
    // An empty writer falls back to the keyring, so saveDestination can call
    // m_services.writeSecret without a check.
    if (!m_services.writeSecret)
        m_services.writeSecret = &setKeychainString;
    setObjectName(QStringLiteral("cloudDestinationForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(4);
    // The segments are appended in enum order, and refresh relies on that: segment i is the
    // selected one when i equals int(m_provider).
    for (Provider provider : {Provider::backblaze, Provider::aws, Provider::other}) {
        auto *segment = new AccentButtonStyle(title(provider), false, this);
        segment->setObjectName(QStringLiteral("provider.") + title(provider));
        segment->setCheckable(true);
        // One provider is chosen: a screen reader hears a radio button.
        a11y::setRole(segment, QAccessible::RadioButton);
        connect(segment, &QAbstractButton::clicked, this,
                [this, provider] { setProvider(provider); });
        segments->addWidget(segment);
        m_segments.append(segment);
    }
    segments->addStretch(1);
    column->addLayout(segments);

    m_fields->setSpacing(8);
    column->addLayout(m_fields);
    // layOutFields shows, hides and places each field through its parentWidget(), so after this
    // call that parent is the unit it works with.
    for (QLineEdit *field : {m_name, m_keyID, m_secret, m_bucket, m_prefix, m_endpoint, m_region})
        settingsui::framed(field, this);

    // m_connectedRow and m_noBuckets are not added to the column here; layOutFields puts them into
    // m_fields only when a B2 account is known.
    auto *connected = new QHBoxLayout(m_connectedRow);
    connected->setContentsMargins(0, 0, 0, 0);
    QWidget *connectedLabel = settingsui::symbolLabel(symbol("checkmark.circle.fill"),
                                                      QString(), theme::successColor(),
                                                      m_connectedRow);
    connectedLabel->setObjectName(QStringLiteral("connected"));
    // The label's text is filled in by layOutFields with the connected endpoint.
    m_connectedText = connectedLabel->findChild<QLabel *>(QStringLiteral("symbolLabelText"));
    m_connectedText->setWordWrap(false);
    connected->addWidget(connectedLabel);
    connected->addStretch(1);
    auto *bucketLabel = new QLabel(QStringLiteral("Bucket"), m_connectedRow);
    // A picker's name on this desktop is its value: its label is read through the buddy.
    bucketLabel->setBuddy(m_bucketPicker);
    connected->addWidget(bucketLabel);
    m_bucketPicker->setObjectName(QStringLiteral("bucketPicker"));
    m_bucketPicker->setAccessibleName(QStringLiteral("Bucket"));
    m_bucketPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connected->addWidget(m_bucketPicker);
    m_noBuckets->setObjectName(QStringLiteral("noBuckets"));

    m_error->setObjectName(QStringLiteral("error"));
    m_errorLabel = m_error->findChild<QLabel *>(QStringLiteral("symbolLabelText"));
    // m_error sits below the fields; refresh shows it only while m_errorText holds a value.
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_primary);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_help->setObjectName(QStringLiteral("help"));
    column->addWidget(m_help);

    connect(m_primary, &QAbstractButton::clicked, this, &CloudDestinationForm::pressPrimary);
    connect(m_cancel, &QAbstractButton::clicked, this, &CloudDestinationForm::cancel);
    // activated fires only on a user's pick, and it copies the bucket into m_bucket, the field
    // entry() reads; in B2 mode that field stays hidden and the picker feeds it.
    connect(m_bucketPicker, &QComboBox::activated, this,
            [this](int index) { m_bucket->setText(m_bucketPicker->itemText(index)); });
    for (QLineEdit *field : {m_name, m_keyID, m_secret, m_bucket, m_prefix, m_endpoint, m_region}) {
        // Any edit re-evaluates the primary button's title and enabled state.
        connect(field, &QLineEdit::textChanged, this, &CloudDestinationForm::refresh);
        // Return presses the primary button when it can act.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (primaryEnabled())
                pressPrimary();
        });
    }
    // layOutFields ends in refresh, so the first layout also sets the initial button title and
    // state.
    layOutFields();
}

CloudDestinationForm::~CloudDestinationForm() = default;

// These titles also name the segments ("provider.Amazon S3") and are the keys providerNamed
// matches against.
QString CloudDestinationForm::title(Provider provider)
{
    switch (provider) {
    case Provider::backblaze:
        return QStringLiteral("Backblaze B2");
    case Provider::aws:
        return QStringLiteral("Amazon S3");
    case Provider::other:
        break;
    }
    return QStringLiteral("Other S3");
}

// The match is exact and case-sensitive; any other text gives nullopt.
std::optional<CloudDestinationForm::Provider> CloudDestinationForm::providerNamed(const QString &raw)
{
    for (Provider provider : {Provider::backblaze, Provider::aws, Provider::other})
        if (title(provider) == raw)
            return provider;
    return std::nullopt;
}

// Only spaces and slashes at the ends are cut, so " /offloads/raw/ " becomes "offloads/raw"; inner
// slashes and spaces stay, and a prefix of only spaces and slashes becomes empty.
QString CloudDestinationForm::normalisedPrefix(const QString &prefix)
{
    qsizetype start = 0;
    qsizetype end = prefix.size();
    auto strip = [](QChar c) { return c == u' ' || c == u'/'; };
    while (start < end && strip(prefix[start]))
        ++start;
    while (end > start && strip(prefix[end - 1]))
        --end;
    return prefix.mid(start, end - start);
}

// Clearing the B2 account means a return to Backblaze starts again at Connect; the typed field
// values are kept.
void CloudDestinationForm::setProvider(Provider provider)
{
    m_provider = provider;
    m_errorText.reset();
    m_b2Account.reset();
    layOutFields();
}

// The title follows provider, B2 stage and busy state: Backblaze goes from Connect to Save
// destination once an account is known, and Other S3 runs no check, so it has no busy title.
QString CloudDestinationForm::primaryTitle() const
{
    switch (m_provider) {
    case Provider::backblaze:
        if (!m_b2Account)
            return m_busy ? QStringLiteral("Connecting…") : QStringLiteral("Connect");
        return m_busy ? QStringLiteral("Testing upload…") : QStringLiteral("Save destination");
    case Provider::aws:
        return m_busy ? QStringLiteral("Checking bucket…") : QStringLiteral("Save destination");
    case Provider::other:
        break;
    }
    return QStringLiteral("Save destination");
}

// While busy nothing can be pressed; otherwise the required fields depend on provider and stage.
bool CloudDestinationForm::primaryEnabled() const
{
    if (m_busy)
        return false;
    auto filled = [](std::initializer_list<const QLineEdit *> fields) {
        for (const QLineEdit *field : fields)
            if (trimmed(field).isEmpty())
                return false;
        return true;
    };
    switch (m_provider) {
    case Provider::backblaze:
        // Before Connect only the two key fields matter. After it, the bucket (set from the
        // connect result or the picker) and the name are required, and the key fields are not
        // checked again.
        if (!m_b2Account)
            return filled({m_keyID, m_secret});
        return !m_bucket->text().isEmpty() && filled({m_name});
    case Provider::aws:
        return filled({m_name, m_keyID, m_secret, m_bucket});
    case Provider::other:
        break;
    }
    return filled({m_name, m_endpoint, m_region, m_bucket, m_keyID, m_secret});
}

// The guard repeats primaryEnabled because this is public and also reached from Return in a field.
void CloudDestinationForm::pressPrimary()
{
    if (!primaryEnabled())
        return;
    switch (m_provider) {
    case Provider::backblaze:
        if (m_b2Account)
            testUploadAndSave();
        else
            connectB2();
        return;
    case Provider::aws:
        detectRegionAndSave();
        return;
    case Provider::other:
        saveWithoutCheck();
        return;
    }
}

void CloudDestinationForm::cancel()
{
    // The running check's answer, if any, is dropped from now on.
    ++m_check;
    // Busy is cleared here because the dropped answer will never reach finishCheck.
    m_busy = false;
    refresh();
    Q_EMIT done();
}

// All values are whitespace-trimmed, the secret included; the prefix is normalised instead.
CloudDestinationForm::Entry CloudDestinationForm::entry() const
{
    return {trimmed(m_name), trimmed(m_keyID), trimmed(m_secret), trimmed(m_bucket),
            normalisedPrefix(m_prefix->text())};
}

// Bumping the counter invalidates any earlier check, and refresh then shows the busy title and
// disables the primary button.
void CloudDestinationForm::startCheck()
{
    ++m_check;
    m_busy = true;
    m_errorText.reset();
    refresh();
}

void CloudDestinationForm::finishCheck()
{
    m_busy = false;
    refresh();
}

// A result reaches done only while m_check still equals the number taken at the start: a check
// started as 3 whose answer arrives after Cancel raised m_check to 4 is dropped, and so is one
// overtaken by a later check.
template <typename Work, typename Done>
void CloudDestinationForm::runCheck(Work work, Done done)
{
    startCheck();
    // Taken after startCheck has bumped the counter, so it names this check.
    const quint64 check = m_check;
    runOffMainThread(this, std::move(work),
                     [this, check, done = std::move(done)](const auto &result) {
                         if (isCurrent(check))
                             done(result);
                     });
}

// The field values are copied into the worker lambda, so the work off the main thread reads no
// widget.
void CloudDestinationForm::connectB2()
{
    const Entry values = entry();
    runCheck(
        [values, options = m_services.connect] {
            return CloudConnect::authorizeB2(values.keyID, values.secret, options);
        },
        [this](const CloudConnect::Result<CloudConnect::B2Account> &result) {
            if (result.ok()) {
                m_b2Account = result.value();
                // QList::value(0) gives an empty string when the key lists no buckets, which keeps
                // the primary button disabled.
                m_bucket->setText(result.value().buckets.value(0));
                if (trimmed(m_name).isEmpty())
                    m_name->setText(QStringLiteral("Backblaze B2"));
                // Relayout shows either the bucket picker with the prefix field or the no-buckets
                // warning.
                layOutFields();
            } else {
                m_errorText = result.error().errorDescription();
            }
            finishCheck();
        });
}

// The account is copied because setProvider can reset m_b2Account while the upload runs; the test
// uses the account's endpoint and region with the user's bucket, keys and prefix.
void CloudDestinationForm::testUploadAndSave()
{
    if (!m_b2Account)
        return;
    const Entry values = entry();
    const CloudConnect::B2Account account = *m_b2Account;
    runCheck(
        [values, account, options = m_services.s3] {
            return CloudConnect::testConnection(account.s3Endpoint, account.region, values.bucket,
                                                values.keyID, values.secret, values.prefix,
                                                options);
        },
        [this, values, account](const S3Client::Result<S3Client::Done> &result) {
            if (result.ok()) {
                // Busy is cleared before saving so that a keyring failure in saveDestination shows
                // its error with the form usable again.
                finishCheck();
                saveDestination(values, account.s3Endpoint, account.region);
                return;
            }
            const QString description = result.error().errorDescription();
            // The service's message is matched case-insensitively to give a clearer hint for
            // buckets that lack S3 support.
            if (description.toLower().contains(QStringLiteral("not s3 enabled")))
                m_errorText = QStringLiteral(
                    "This bucket is too old for Backblaze's S3 API. Create a new bucket in "
                    "Backblaze (new buckets are S3-enabled automatically), then Connect again "
                    "and pick it.");
            else
                m_errorText = QStringLiteral("Test upload failed — ") + description;
            finishCheck();
        });
}

// The Amazon S3 endpoint is built from the detected region: "eu-west-1" with the default domain
// gives "s3.eu-west-1.amazonaws.com".
void CloudDestinationForm::detectRegionAndSave()
{
    const Entry values = entry();
    runCheck(
        [values, options = m_services.connect] {
            return CloudConnect::bucketRegion(values.bucket, options);
        },
        [this, values](const CloudConnect::Result<QString> &result) {
            if (!result.ok()) {
                m_errorText = result.error().errorDescription();
                finishCheck();
                return;
            }
            finishCheck();
            const QString region = result.value();
            saveDestination(values,
                            QStringLiteral("s3.") + region + u'.' + m_services.awsDomain, region);
        });
}

// No network call: endpoint and region are taken trimmed from their fields.
void CloudDestinationForm::saveWithoutCheck()
{
    saveDestination(entry(), trimmed(m_endpoint), trimmed(m_region));
}

// Each save creates a fresh random id, so saving the same bucket twice gives two entries, each
// with its own keyring account derived from its id.
void CloudDestinationForm::saveDestination(const Entry &values, const QString &endpoint,
                                           const QString &region)
{
    CloudDestination destination;
    destination.id = QUuid::createUuid();
    destination.name = values.name;
    destination.endpoint = endpoint;
    destination.region = region;
    destination.bucket = values.bucket;
    destination.prefix = values.prefix;
    destination.accessKeyID = values.keyID;
    // A destination without its secret cannot upload: it is only added once the keyring holds it.
    if (const auto failure =
            m_services.writeSecret(values.secret, cloudSecretAccount(destination.id))) {
        m_errorText = QStringLiteral("Couldn't save the key to the keyring: ") + failure->message;
        refresh();
        return;
    }
    // The list is read fresh at save time, so entries stored elsewhere since the form opened are
    // kept.
    QList<CloudDestination> list = m_settings.get(settingkeys::cloudDestinations);
    list.append(destination);
    m_settings.set(settingkeys::cloudDestinations, list);
    // done is emitted only after both the secret and the settings are written.
    Q_EMIT done();
}

// Rebuilds m_fields for the current provider and stage: everything is hidden, then only the rows
// in `shown` are added back in order and made visible.
void CloudDestinationForm::layOutFields()
{
    // Deleting a layout item leaves its widget alive; the widgets stay children of the form and
    // are reused.
    while (m_fields->count() > 0)
        delete m_fields->takeAt(0);
    const QList<QWidget *> all = {m_name->parentWidget(),   m_keyID->parentWidget(),
                                  m_secret->parentWidget(), m_bucket->parentWidget(),
                                  m_prefix->parentWidget(), m_endpoint->parentWidget(),
                                  m_region->parentWidget(), m_connectedRow,
                                  m_noBuckets};
    for (QWidget *widget : all)
        widget->hide();
    QList<QWidget *> shown = {m_name->parentWidget()};
    // The placeholder doubles as the accessible name, since the fields have no visible label.
    auto place = [](QLineEdit *field, const QString &placeholder) {
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder);
        return field->parentWidget();
    };
    m_name->setPlaceholderText(m_provider == Provider::aws
                                   ? QStringLiteral("Name (e.g. AWS backup)")
                                   : QStringLiteral("Name (e.g. Backblaze — weddings)"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    switch (m_provider) {
    case Provider::backblaze:
        shown << place(m_keyID, QStringLiteral("Key ID"))
              << place(m_secret, QStringLiteral("Application key (stored in the keyring)"));
        // Backblaze shows only the key fields until Connect succeeds; then either the warning
        // alone or the connected row with the prefix field, never the bucket field.
        if (m_b2Account) {
            if (m_b2Account->buckets.isEmpty()) {
                shown << m_noBuckets;
            } else {
                m_connectedText->setText(QStringLiteral("Connected — ") +
                                         m_b2Account->s3Endpoint);
                m_bucketPicker->clear();
                m_bucketPicker->addItems(m_b2Account->buckets);
                // indexOf gives -1 when the bucket text is not in the list, leaving the picker
                // with no selection; right after Connect the bucket is the first one, so index 0.
                m_bucketPicker->setCurrentIndex(m_b2Account->buckets.indexOf(m_bucket->text()));
                shown << m_connectedRow
                      << place(m_prefix, QStringLiteral("Key prefix (optional, e.g. offloads)"));
            }
        }
        break;
    case Provider::aws:
        shown << place(m_keyID, QStringLiteral("Access key ID"))
              << place(m_secret, QStringLiteral("Secret access key (stored in the keyring)"))
              << place(m_bucket, QStringLiteral("Bucket"))
              << place(m_prefix, QStringLiteral("Key prefix (optional, e.g. offloads)"));
        break;
    case Provider::other:
        shown << place(m_endpoint, QStringLiteral("Endpoint (e.g. s3.eu-central-1.wasabisys.com)"))
              << place(m_region, QStringLiteral("Region"))
              << place(m_bucket, QStringLiteral("Bucket"))
              << place(m_prefix, QStringLiteral("Key prefix (optional)"))
              << place(m_keyID, QStringLiteral("Access key ID"))
              << place(m_secret, QStringLiteral("Secret key (stored in the keyring)"));
        break;
    }
    for (QWidget *widget : shown) {
        m_fields->addWidget(widget);
        widget->show();
    }
    // The help caption follows the provider, and the final refresh syncs the button with the new
    // set of required fields.
    m_help->setText(helpText(m_provider));
    refresh();
}

// Pushes form state into the widgets; stateChanged is also the NOTIFY signal of the busy property.
void CloudDestinationForm::refresh()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        // Relies on the segments being built in enum order.
        const bool selected = i == int(m_provider);
        m_segments[i]->setChecked(selected);
        m_segments[i]->setProminent(selected);
    }
    // An empty error text hides the line and clears its accessible name as well.
    m_errorLabel->setText(m_errorText.value_or(QString()));
    m_error->setAccessibleName(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    m_primary->setText(primaryTitle());
    m_primary->setEnabled(primaryEnabled());
    Q_EMIT stateChanged();
}
