#pragma once

// One copy task as a card: set-up, progress, summary, booking choice and folder collision.
// For now a placeholder that shows its title.

#include <QWidget>

class AppSettings;
class AppState;
class CopyTaskController;

class TaskCardView : public QWidget {
    Q_OBJECT

public:
    TaskCardView(CopyTaskController &task, AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    CopyTaskController &m_task;
    AppState &m_state;
    AppSettings &m_settings;
};
