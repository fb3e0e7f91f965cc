#pragma once

// The General tab: the login item, the tray icon, settings sync and its folder, the power
// settings, the cloud destinations, the naming training and the Anthropic API key. Every control
// writes the settings at once; the key goes to the keyring only, never into the settings.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class AccentButtonStyle;
class AppSettings;
class CloudDestinationSettingsSection;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class AppBehaviorSettings : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool keyExists READ keyExists NOTIFY keyStateChanged)
    Q_PROPERTY(bool keySaved READ keySaved NOTIFY keyStateChanged)

public:
    static constexpr std::chrono::milliseconds keySavedDuration{2000};

    AppBehaviorSettings(AppSettings &settings, SettingsServices services,
                        QWidget *parent = nullptr);

    bool keyExists() const { return m_keyExists; }
    bool keySaved() const { return m_keySaved; }
    CloudDestinationSettingsSection *cloudSection() const { return m_cloud; }

    // "Save key": stores the typed key in the keyring and updates the key row.
    void saveClaudeKey();

Q_SIGNALS:
    void keyStateChanged();

private:
    QWidget *backgroundSection();
    QWidget *syncSection();
    QWidget *powerSection();
    QWidget *trainingSection();
    QWidget *keySection();
    void chooseSyncFolder();
    void refreshSyncFolder();
    void rebuildExamples();
    void refreshKeyRow();

    AppSettings &m_settings;
    SettingsServices m_services;
    bool m_keyExists = false;
    bool m_keySaved = false;
    std::optional<QString> m_keyError;
    quint64 m_saveCount = 0;

    CloudDestinationSettingsSection *m_cloud = nullptr;
    QLabel *m_syncFolderPath = nullptr;
    AccentButtonStyle *m_syncFolderButton = nullptr;
    QLabel *m_syncFolderError = nullptr;
    QPlainTextEdit *m_rules = nullptr;
    QWidget *m_examples = nullptr;
    QLineEdit *m_keyField = nullptr;
    AccentButtonStyle *m_saveKey = nullptr;
    QWidget *m_keyStored = nullptr;
    QWidget *m_keyJustSaved = nullptr;
    QWidget *m_keyFailed = nullptr;
};
