#pragma once

// The Backup tool: scheduled backup jobs.
// For now a placeholder that shows its title.

#include <QWidget>

class AppSettings;
class AppState;

class BackupScheduleView : public QWidget {
    Q_OBJECT

public:
    BackupScheduleView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
