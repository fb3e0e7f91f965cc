#pragma once

// The form that adds one cloud destination (Backblaze B2, Amazon S3 or another S3-compatible
// service). It proves what it can against the service first (B2: key check, then a test upload;
// Amazon S3: the bucket's region), stores the secret key in the keyring under the new
// destination's id, appends the destination to the settings and emits done(). "Cancel" emits
// done() too. It is a plain widget without window or margins: its callers place it inline.
//
// A check runs off the main thread. Cancel (or the form going away) abandons a running check: its
// answer is dropped and nothing is saved afterwards. A save stores exactly the values the check
// was started with, and nothing is saved when the keyring refuses the secret.

#include "cloud/CloudConnect.h"
#include "cloud/S3Client.h"
#include "platform/SecretStore.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AccentButtonStyle;
class AppSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// What the form talks to; the defaults are the production services.
struct CloudFormServices {
    CloudConnect::Options connect;
    S3Client::Options s3;
    // The domain after "s3.<region>." in an Amazon S3 destination's endpoint.
    QString awsDomain = QStringLiteral("amazonaws.com");
    // Stores (or with none deletes) the account's secret in the keyring.
    std::function<std::optional<SecretStoreError>(const std::optional<QString> &value,
                                                  const QString &account)>
        writeSecret;

    static CloudFormServices live();
};

class CloudDestinationForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

public:
    enum class Provider { backblaze, aws, other };

    CloudDestinationForm(AppSettings &settings, CloudFormServices services,
                         QWidget *parent = nullptr);
    ~CloudDestinationForm() override;

    // "Backblaze B2", "Amazon S3", "Other S3".
    static QString title(Provider provider);
    static std::optional<Provider> providerNamed(const QString &raw);
    // The prefix as saved: spaces and "/" removed from both ends.
    static QString normalisedPrefix(const QString &prefix);

    Provider provider() const { return m_provider; }
    void setProvider(Provider provider);
    bool busy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_errorText; }
    const std::optional<CloudConnect::B2Account> &b2Account() const { return m_b2Account; }

    // The primary button's current title and whether it can be pressed.
    QString primaryTitle() const;
    bool primaryEnabled() const;
    // Presses the primary button / "Cancel".
    void pressPrimary();
    void cancel();

Q_SIGNALS:
    // Saved, or cancelled: the caller takes the form away.
    void done();
    void stateChanged();

private:
    // The values a check starts with; the save stores exactly these.
    struct Entry {
        QString name;
        QString keyID;
        QString secret;
        QString bucket;
        QString prefix;
    };

    Entry entry() const;
    void connectB2();
    void testUploadAndSave();
    void detectRegionAndSave();
    void saveWithoutCheck();
    void saveDestination(const Entry &entry, const QString &endpoint, const QString &region);
    void startCheck();
    void finishCheck();
    // Starts a check: `work` runs off the main thread, `done` gets its result unless another check
    // started since.
    template <typename Work, typename Done> void runCheck(Work work, Done done);
    bool isCurrent(quint64 check) const { return check == m_check; }
    void setError(std::optional<QString> text);
    void layOutFields();
    void refresh();

    AppSettings &m_settings;
    CloudFormServices m_services;

    Provider m_provider = Provider::backblaze;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    std::optional<CloudConnect::B2Account> m_b2Account;
    // Bumped by every new check and by Cancel: an answer of an older check is dropped.
    quint64 m_check = 0;

    QList<AccentButtonStyle *> m_segments;
    QVBoxLayout *m_fields;
    QLineEdit *m_name;
    QLineEdit *m_keyID;
    QLineEdit *m_secret;
    QLineEdit *m_bucket;
    QLineEdit *m_prefix;
    QLineEdit *m_endpoint;
    QLineEdit *m_region;
    QWidget *m_connectedRow;
    QLabel *m_connectedText;
    QComboBox *m_bucketPicker;
    QWidget *m_noBuckets;
    QWidget *m_error;
    QLabel *m_errorLabel;
    AccentButtonStyle *m_primary;
    AccentButtonStyle *m_cancel;
    QLabel *m_help;
};
