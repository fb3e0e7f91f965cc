#pragma once

// The Rename tool.
// For now a placeholder that shows its title.

#include <QWidget>

class AppSettings;
class AppState;

class RenameToolView : public QWidget {
    Q_OBJECT

public:
    RenameToolView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
