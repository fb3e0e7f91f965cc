#pragma once

// The settings window's root view: the General, Copy Memory Card and Copy Files tabs. The selected
// tab is AppState's settingsPane, so a settings link can choose the tab before the window opens.
// The view is 560 wide and 560 high, 620 while a card-copy preset is being edited.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class AppSettings;
class AppState;
class QTabWidget;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 560;
    static constexpr int height = 560;
    static constexpr int editingHeight = 620;

    SettingsView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    SettingsView(AppState &state, AppSettings &settings, SettingsServices services,
                 QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followPane();
    void followEditing();

    AppState &m_state;
    AppSettings &m_settings;
    SettingsServices m_services;
    QTabWidget *m_tabs;
};
