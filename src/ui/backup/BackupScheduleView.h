#pragma once

// The Backup tool: one card per backup job with the scheduler's status, run and pause, a preview
// of what the next run would copy, and below them "Add job" or the job editor. The list copies
// nothing itself; it reads the scheduler and the settings and redraws when either changes.

#include "model/SettingsRecords.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>

class AccentButtonStyle;
class AppSettings;
class AppState;
class BackupJobCard;
class BackupJobEditor;
class BackupScheduler;
class QVBoxLayout;

class BackupScheduleView : public QWidget {
    Q_OBJECT

public:
    BackupScheduleView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    ~BackupScheduleView() override;

    void runNow(const BackupJob &job);
    void previewJob(const BackupJob &job);
    void deleteJob(const QUuid &jobId);
    void setJobEnabled(const QUuid &jobId, bool enabled);
    void startNewJob();
    void startEditing(const BackupJob &job);

    BackupJobEditor *editor() const { return m_editor; }
    bool isPreviewing(const QUuid &jobId) const { return m_previewing.contains(jobId); }

private:
    void refresh();
    void rebuildCards();
    void watchControllers();
    void storePreview(const QUuid &jobId, int count, qint64 bytes);

    AppState &m_state;
    AppSettings &m_settings;
    BackupScheduler &m_scheduler;
    QVBoxLayout *m_column;
    QList<BackupJobCard *> m_cards;
    AccentButtonStyle *m_addJob;
    BackupJobEditor *m_editor;
    QHash<QUuid, QString> m_previews;
    // Counts under way per job (a second press starts a second count).
    QHash<QUuid, int> m_previewing;
};
