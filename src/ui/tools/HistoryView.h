#pragma once

// The history sheet: past transfers and their reports.
// For now a placeholder that shows its title.

#include <QDialog>

class AppSettings;
class AppState;

class HistoryView : public QDialog {
    Q_OBJECT

public:
    HistoryView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
