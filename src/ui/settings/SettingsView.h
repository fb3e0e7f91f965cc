#pragma once

// The settings window's root view: an empty pane until the settings tabs arrive.

#include <QWidget>

class AppSettings;
class AppState;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
