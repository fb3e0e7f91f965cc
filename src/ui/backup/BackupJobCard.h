#pragma once

// One job of the backup list: its kind, name, schedule and switch, where it copies from and to,
// the scheduler's status with its buttons (or the run's progress), and the last preview. It keeps
// the job value it was last shown with; its buttons report what was asked and the list acts.

#include "model/SettingsRecords.h"
#include "ui/kit/GlassCard.h"
#include "ui/backup/BackupListText.h"

#include <QList>

#include <optional>

class AccentButtonStyle;
class BackupBadge;
class CopyTaskController;
class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QToolButton;
class SafelightProgressBar;
class Spinner;
class StatChip;
class SymbolView;
class Toggle;

class BackupJobCard : public GlassCard {
    Q_OBJECT
public:
    explicit BackupJobCard(QWidget *parent = nullptr);

    struct Shown {
        BackupJob job;
        QList<CloudDestination> clouds;
        BackupScheduler::JobStatus status;
        QDateTime now;
        const CopyTaskController *controller = nullptr;
        std::optional<ChunkRun> chunkRun;
        bool previewing = false;
        std::optional<QString> preview;
    };
    void show(const Shown &shown);
    const BackupJob &job() const { return m_job; }

Q_SIGNALS:
    void enabledToggled(bool on);
    void editRequested();
    void deleteRequested();
    void actionRequested(backuplist::Action action);

private:
    void showStatus(const Shown &shown);
    void showRunning(const Shown &shown);
    void setButtons(const QList<backuplist::Button> &buttons, QHBoxLayout *row,
                    QList<AccentButtonStyle *> &pool);

    BackupJob m_job;
    SymbolView *m_kindIcon;
    QLabel *m_name;
    BackupBadge *m_badge;
    QLabel *m_schedule;
    Toggle *m_switch;
    QToolButton *m_edit;
    QToolButton *m_delete;
    ElidedLabel *m_paths;

    QWidget *m_statusRow;
    QHBoxLayout *m_statusButtons;
    SymbolView *m_statusIcon;
    QLabel *m_statusText;
    QList<AccentButtonStyle *> m_statusButtonPool;

    QWidget *m_running;
    SafelightProgressBar *m_progress;
    Spinner *m_scanSpinner;
    QHBoxLayout *m_chipRow;
    QList<StatChip *> m_chips;
    QHBoxLayout *m_runningButtons;
    QList<AccentButtonStyle *> m_runningButtonPool;

    QWidget *m_previewRow;
    Spinner *m_previewSpinner;
    SymbolView *m_previewIcon;
    QLabel *m_previewText;
};
