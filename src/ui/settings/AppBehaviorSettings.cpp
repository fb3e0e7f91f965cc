#include "ui/settings/AppBehaviorSettings.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/SettingsSync.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/CloudDestinationSettingsSection.h"
#include "ui/settings/SettingsRows.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

namespace {

const QString keyAccount = QString::fromLatin1(claudeAPIKeyAccount);

void setLabelText(QWidget *symbolLabel, const QString &text)
{
    symbolLabel->findChild<QLabel *>(QStringLiteral("symbolLabelText"))->setText(text);
    symbolLabel->setAccessibleName(text);
}

} // namespace

AppBehaviorSettings::AppBehaviorSettings(AppSettings &settings, SettingsServices services,
                                         QWidget *parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services))
{
    setObjectName(QStringLiteral("generalPane"));
    if (!m_services.timers)
        m_services.timers = AppTimers::system();
    m_keyExists = m_services.secretExists ? m_services.secretExists(keyAccount)
                                          : keychainItemExists(keyAccount);

    auto *column = new settingsui::PaneColumn;
    column->column()->insertWidget(0, backgroundSection());
    column->column()->insertWidget(1, syncSection());
    column->column()->insertWidget(2, powerSection());
    m_cloud = new CloudDestinationSettingsSection(m_settings, m_services.cloud, column);
    column->column()->insertWidget(3, m_cloud);
    column->column()->insertWidget(4, trainingSection());
    column->column()->insertWidget(5, keySection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsui::scrolling(column, this));
}

QWidget *AppBehaviorSettings::backgroundSection()
{
    auto *section = new Section(QStringLiteral("Running in the background"), QString());
    // The power manager follows openAtLogin and the tray icon follows menuBarIcon by themselves.
    section->addRow(new SettingToggle(m_settings, sk::openAtLogin, QStringLiteral("Open at login")));
    section->addRow(new SettingToggle(
        m_settings, sk::menuBarIcon, QStringLiteral("Show in the system tray"),
        QStringLiteral("The system tray icon shows what's copying and the next scheduled backup, "
                       "and works even with the window closed.")));
    return section;
}

QWidget *AppBehaviorSettings::syncSection()
{
    auto *section = new Section(
        QStringLiteral("Sync folder"),
        QStringLiteral("Presets, naming training, calendar feeds and preferences follow you to any "
                       "computer that shares the same sync folder. Passwords and cloud keys stay "
                       "in this computer's keyring and never sync."));
    auto *toggle = new SettingToggle(m_settings, sk::iCloudSync,
                                     QStringLiteral("Sync settings between your computers"));
    connect(toggle, &SettingToggle::userToggled, this, [this](bool on) {
        if (!m_services.sync)
            return;
        if (on)
            m_services.sync->start();
        else
            m_services.sync->stop();
    });
    section->addRow(toggle);

    // The mirror lives in a folder a file-sync service shares; it has to be chosen here.
    auto *row = new QWidget(section);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(
        symbols::icon(symbol("folder.fill"), theme::secondaryLabel()).pixmap(QSize(14, 14)));
    layout->addWidget(icon);
    m_syncFolderPath = new QLabel(row);
    m_syncFolderPath->setObjectName(QStringLiteral("syncFolderPath"));
    m_syncFolderPath->setMinimumWidth(60);
    m_syncFolderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_syncFolderPath, 1);
    m_syncFolderButton = new AccentButtonStyle(QStringLiteral("Choose…"), true, row);
    m_syncFolderButton->setObjectName(QStringLiteral("chooseSyncFolder"));
    m_syncFolderButton->setAccessibleName(QStringLiteral("Choose the sync folder"));
    connect(m_syncFolderButton, &QAbstractButton::clicked, this,
            &AppBehaviorSettings::chooseSyncFolder);
    layout->addWidget(m_syncFolderButton);
    section->addRow(row);
    m_syncFolderError = settingsui::captionLabel(QString(), section);
    m_syncFolderError->setObjectName(QStringLiteral("syncFolderError"));
    QPalette palette = m_syncFolderError->palette();
    palette.setColor(QPalette::WindowText, theme::orange());
    m_syncFolderError->setPalette(palette);
    section->addRow(m_syncFolderError);
    if (m_services.sync && m_services.sync->folderError())
        m_syncFolderError->setText(m_services.sync->folderError()->message);
    refreshSyncFolder();
    return section;
}

void AppBehaviorSettings::refreshSyncFolder()
{
    const QString folder = m_services.sync ? m_services.sync->syncFolder() : QString();
    const QString shown = folder.isEmpty() ? QStringLiteral("No sync folder chosen")
                                           : settingsui::abbreviatingHome(folder);
    m_syncFolderPath->setText(QFontMetrics(m_syncFolderPath->font())
                                  .elidedText(shown, Qt::ElideMiddle, 320));
    m_syncFolderPath->setToolTip(folder);
    m_syncFolderPath->setAccessibleName(shown);
    QPalette palette = m_syncFolderPath->palette();
    palette.setColor(QPalette::WindowText,
                     folder.isEmpty() ? theme::secondaryLabel() : theme::primaryLabel());
    m_syncFolderPath->setPalette(palette);
    m_syncFolderButton->setText(folder.isEmpty() ? QStringLiteral("Choose…")
                                                 : QStringLiteral("Change…"));
    m_syncFolderButton->setAccessibleName(folder.isEmpty()
                                              ? QStringLiteral("Choose the sync folder")
                                              : QStringLiteral("Change the sync folder"));
    m_syncFolderButton->setProminent(folder.isEmpty());
    m_syncFolderButton->setEnabled(m_services.sync != nullptr);
    m_syncFolderError->setVisible(!m_syncFolderError->text().isEmpty());
}

void AppBehaviorSettings::chooseSyncFolder()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose a folder your sync service shares between computers");
    panel.directory = m_services.sync ? m_services.sync->syncFolder() : QString();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || !m_services.sync)
            return;
        const auto refused = m_services.sync->setSyncFolder(*path);
        m_syncFolderError->setText(refused ? refused->message : QString());
        refreshSyncFolder();
    });
}

QWidget *AppBehaviorSettings::powerSection()
{
    auto *section = new Section(QStringLiteral("Power"), QString());
    // The power manager follows both settings by itself.
    section->addRow(new SettingToggle(
        m_settings, sk::preventSleepWhileCopying,
        QStringLiteral("Keep the computer awake while copying"),
        QStringLiteral("Stops the computer from going to sleep mid-copy or mid-backup. The "
                       "display can still sleep.")));
    section->addRow(new SettingToggle(
        m_settings, sk::wakeForBackups, QStringLiteral("Wake the computer for scheduled backups"),
        QStringLiteral("Schedules a nightly wake at your earliest backup's start time so "
                       "overnight backups run even if the computer is asleep. The system asks "
                       "for your password when the wake time changes.")));
    return section;
}

QWidget *AppBehaviorSettings::trainingSection()
{
    auto *section = new Section(
        QStringLiteral("Train the AI"),
        QStringLiteral("Corrections you make (in the wizard or on a task card) are remembered "
                       "here and taught to the AI as examples."));
    m_rules = new QPlainTextEdit(section);
    m_rules->setObjectName(QStringLiteral("namingRules"));
    m_rules->setPlaceholderText(QStringLiteral(
        "Your studio's conventions — e.g. \"DL and PC are photographer initials, the client "
        "comes after\""));
    m_rules->setAccessibleName(QStringLiteral("Your studio's conventions"));
    m_rules->setTabChangesFocus(true);
    const int line = QFontMetrics(m_rules->font()).lineSpacing();
    m_rules->setMinimumHeight(2 * line + 14);
    m_rules->setMaximumHeight(4 * line + 14);
    m_rules->setPlainText(m_settings.get(sk::namingRules));
    connect(m_rules, &QPlainTextEdit::textChanged, this, [this] {
        if (m_rules->toPlainText() != m_settings.get(sk::namingRules))
            m_settings.set(sk::namingRules, m_rules->toPlainText());
    });
    settingsui::follow(m_settings, m_rules, {SettingKey::namingRules}, [this] {
        if (m_rules->toPlainText() != m_settings.get(sk::namingRules))
            m_rules->setPlainText(m_settings.get(sk::namingRules));
    });
    section->addRow(m_rules);
    m_examples = new QWidget(section);
    auto *examples = new QVBoxLayout(m_examples);
    examples->setContentsMargins(0, 0, 0, 0);
    examples->setSpacing(6);
    section->addRow(m_examples);
    settingsui::follow(m_settings, this, {SettingKey::namingExamples}, [this] { rebuildExamples(); });
    rebuildExamples();
    return section;
}

void AppBehaviorSettings::rebuildExamples()
{
    auto *layout = static_cast<QVBoxLayout *>(m_examples->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const QList<NamingExample> examples = m_settings.get(sk::namingExamples);
    for (const NamingExample &example : examples) {
        auto *row = new QWidget(m_examples);
        row->setObjectName(QStringLiteral("exampleRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = settingsui::captionLabel(example.eventTitle, row);
        title->setWordWrap(false);
        texts->addWidget(title);
        auto *name = new QLabel(QStringLiteral("→ ") + example.name, row);
        name->setFont(theme::systemFont(12, QFont::Medium));
        texts->addWidget(name);
        rowLayout->addLayout(texts, 1);
        QToolButton *trash = settingsui::trashButton(
            QStringLiteral("Forget the example ") + example.name, row);
        const QUuid id = example.id;
        connect(trash, &QToolButton::clicked, this, [this, id] {
            m_settings.set(sk::namingExamples,
                           settingsui::removingAll(m_settings.get(sk::namingExamples),
                                                   [&id](const NamingExample &e) {
                                                       return e.id == id;
                                                   }));
        });
        rowLayout->addWidget(trash);
        layout->addWidget(row);
    }
    m_examples->setVisible(!examples.isEmpty());
}

QWidget *AppBehaviorSettings::keySection()
{
    auto *section = new Section(
        QStringLiteral("Claude API (optional)"),
        QStringLiteral("Only needed if you pick Claude (or Automatic). Stored securely in this "
                       "computer's keyring."));
    m_keyField = new QLineEdit(section);
    m_keyField->setObjectName(QStringLiteral("claudeKey"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setContextMenuPolicy(Qt::NoContextMenu);
    m_keyField->setAccessibleName(QStringLiteral("Claude API key"));
    section->addRow(settingsui::framed(m_keyField, section));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_saveKey = new AccentButtonStyle(QStringLiteral("Save key"), false, section);
    m_saveKey->setObjectName(QStringLiteral("saveKey"));
    connect(m_saveKey, &QAbstractButton::clicked, this, &AppBehaviorSettings::saveClaudeKey);
    connect(m_keyField, &QLineEdit::textChanged, this, &AppBehaviorSettings::refreshKeyRow);
    row->addWidget(m_saveKey);
    m_keyStored = settingsui::symbolLabel(symbol("key.fill"),
                                          QStringLiteral("A key is saved in the keyring"),
                                          theme::secondaryLabel(), section);
    m_keyStored->setObjectName(QStringLiteral("keyStored"));
    row->addWidget(m_keyStored, 0, Qt::AlignVCenter);
    m_keyJustSaved = settingsui::symbolLabel(symbol("checkmark.circle.fill"),
                                             QStringLiteral("Saved to keyring"),
                                             theme::successColor(), section);
    m_keyJustSaved->setObjectName(QStringLiteral("keySaved"));
    row->addWidget(m_keyJustSaved, 0, Qt::AlignVCenter);
    m_keyFailed = settingsui::symbolLabel(symbol("exclamationmark.triangle.fill"), QString(),
                                          theme::orange(), section);
    m_keyFailed->setObjectName(QStringLiteral("keyError"));
    row->addWidget(m_keyFailed, 1, Qt::AlignVCenter);
    row->addStretch(0);
    for (QWidget *label : {m_keyStored, m_keyJustSaved})
        label->findChild<QLabel *>(QStringLiteral("symbolLabelText"))->setWordWrap(false);
    section->addRow(row);
    refreshKeyRow();
    return section;
}

void AppBehaviorSettings::refreshKeyRow()
{
    m_keyField->setPlaceholderText(m_keyExists
                                       ? QStringLiteral("Key saved — paste a new one to replace it")
                                       : QStringLiteral("sk-ant-api03-… (your Anthropic API key)"));
    m_saveKey->setEnabled(!text::trimWhitespace(m_keyField->text()).isEmpty());
    m_keyStored->setVisible(m_keyExists && !m_keySaved && !m_keyError);
    m_keyJustSaved->setVisible(m_keySaved);
    m_keyFailed->setVisible(m_keyError.has_value());
    if (m_keyError)
        setLabelText(m_keyFailed, *m_keyError);
}

void AppBehaviorSettings::saveClaudeKey()
{
    if (text::trimWhitespace(m_keyField->text()).isEmpty())
        return;
    // Stored untrimmed, as typed.
    const QString key = m_keyField->text();
    const auto failure = m_services.cloud.writeSecret
                             ? m_services.cloud.writeSecret(key, keyAccount)
                             : setClaudeAPIKey(key);
    if (failure) {
        // The field keeps the key (hidden) so it can be saved again; no success mark.
        m_keyError = QStringLiteral("Couldn't save the key to the keyring: ") + failure->message;
        m_keySaved = false;
        refreshKeyRow();
        Q_EMIT keyStateChanged();
        return;
    }
    m_keyError.reset();
    m_keyField->clear();
    m_keyExists = true;
    m_keySaved = true;
    const quint64 save = ++m_saveCount;
    m_services.timers->after(keySavedDuration, this, [this, save] {
        // Only the latest save's mark clears it; an earlier one's timer would cut it short.
        if (save != m_saveCount)
            return;
        m_keySaved = false;
        refreshKeyRow();
        Q_EMIT keyStateChanged();
    });
    refreshKeyRow();
    Q_EMIT keyStateChanged();
}
