#pragma once

// The cloud destinations of the General pane: one row per destination (name, location line,
// file-kind menu, remove), then either "Add cloud destination…" or the add form in its place.

#include "ui/settings/CloudDestinationForm.h"
#include "ui/settings/SettingsRows.h"

#include <QPointer>

class AppSettings;
struct CloudDestination;

class CloudDestinationSettingsSection : public settingsui::Section {
    Q_OBJECT
    Q_PROPERTY(bool showCloudForm READ showCloudForm WRITE setShowCloudForm NOTIFY showCloudFormChanged)

public:
    CloudDestinationSettingsSection(AppSettings &settings, CloudFormServices services,
                                    QWidget *parent = nullptr);

    // "s3://bucket[/prefix] · endpoint".
    static QString locationLine(const CloudDestination &destination);
    // Deletes the destination's secret from the keyring (a missing item is no error), then every
    // destination with that id. Backup jobs naming it are left alone.
    static void removeDestination(AppSettings &settings, const CloudFormServices &services,
                                  const QUuid &id);

    bool showCloudForm() const { return m_form != nullptr; }
    void setShowCloudForm(bool show);
    CloudDestinationForm *form() const { return m_form; }

Q_SIGNALS:
    void showCloudFormChanged(bool shown);

private:
    void rebuildRows();
    void setKinds(const QUuid &id, const QStringList &kinds);
    void remove(const QUuid &id);

    AppSettings &m_settings;
    CloudFormServices m_services;
    QWidget *m_list;
    QWidget *m_addButton;
    QPointer<CloudDestinationForm> m_form;
};
