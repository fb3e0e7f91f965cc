#pragma once

// The sheet that creates a copy task by hand.
// For now a placeholder that shows its title.

#include <QDialog>

class AppSettings;
class AppState;

class NewTaskSheet : public QDialog {
    Q_OBJECT

public:
    NewTaskSheet(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
