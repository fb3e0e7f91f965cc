#pragma once

// The setup wizard sheet.
// For now a placeholder that shows its title.

#include <QDialog>

class AppSettings;
class AppState;

class SetupWizardView : public QDialog {
    Q_OBJECT

public:
    SetupWizardView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
