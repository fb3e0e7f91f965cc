#pragma once

// One copy task as a card: its set-up, its progress, the summary of a finished copy with the card
// erase, the booking choice and the folder-collision prompt. The card keeps no copy of the
// task's state: it observes the controller's change signal, redraws at most once per frame, and
// each control calls one operation of the controller, the settings or the application state.

#include "model/CopyTypes.h"
#include "ui/kit/GlassCard.h"
#include "ui/card/TaskCardContent.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <optional>

class AppSettings;
class AppState;
class CopyTaskController;
class QTimer;
class QVBoxLayout;
struct OffloadRecord;
struct SettingsPreset;

namespace taskcard {
class Section;
}

class TaskCardView : public GlassCard {
    Q_OBJECT

public:
    TaskCardView(CopyTaskController &task, AppState &state, AppSettings &settings,
                 QWidget *parent = nullptr);
    ~TaskCardView() override;

    CopyTaskController &task() const { return m_task; }
    AppState &appState() const { return m_state; }
    AppSettings &settings() const { return m_settings; }
    // The content shown now.
    taskcard::Content content() const { return m_content; }
    // Redraws now from the task's state (changes otherwise arrive at most once per frame).
    void refresh();

    // Set once, when the summary's seal has popped in.
    bool sealAppeared() const { return m_sealAppeared; }
    void setSealAppeared() { m_sealAppeared = true; }

    // The card's operations, each run from one control.
    void chooseSource();
    void chooseDestination();
    void applyPreset(const SettingsPreset &preset);
    // Cancels the task and takes it off the application's list (after the current event, so no
    // control is deleted under its own click).
    void closeCard();
    // An edit typed into the folder-name field: the name is the user's from now on.
    void editFolderName(const QString &name);
    // The calendar suggestion, asked for by hand: it may replace the name again.
    void suggestName();
    void togglePause();
    void cancelWaitingStart();
    void chooseEvent(const ShootEvent &event);
    void skipEventChoice();
    void mergeIntoExisting();
    void keepSeparate();
    void dismissCollision();
    void revealShoot();
    // The history record of this task's run, when the history holds it.
    std::optional<OffloadRecord> historyRecord() const;
    void saveTransferReport(const OffloadRecord &record);
    void confirmEraseCard();

Q_SIGNALS:
    // A report was written (path) or could not be (reason); for the window's tests.
    void reportSaved(const QString &path);
    void reportFailed(const QString &reason);

private:
    void scheduleRefresh();
    // Puts `content` in place; the view it replaces is the caller's to retire.
    void showContent(taskcard::Content content);
    void prepareSpareContent();

    CopyTaskController &m_task;
    QPointer<CopyTaskController> m_taskAlive;
    AppState &m_state;
    AppSettings &m_settings;
    bool m_sealAppeared = false;
    // A run ended and its outcome is still to be told to a screen reader.
    bool m_outcomePending = false;

    QVBoxLayout *m_layout;
    taskcard::Content m_content = taskcard::Content::setUp;
    taskcard::Section *m_section = nullptr;
    // The progress and summary views, built while the card waits and taken when a run gets there.
    std::unique_ptr<taskcard::Section> m_spareProgress;
    std::unique_ptr<taskcard::Section> m_spareSummary;
    QTimer *m_refreshTimer;
    QElapsedTimer m_sinceRefresh;
};
