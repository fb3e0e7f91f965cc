#include "ui/backup/BackupScheduleView.h"

#include "app/AppState.h"
#include "backup/BackupScheduler.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/ThreadPriority.h"
#include "ui/backup/BackupJobCard.h"
#include "ui/backup/BackupJobEditor.h"
#include "ui/backup/BackupListText.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Symbol.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

BackupScheduleView::BackupScheduleView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_scheduler(state.backupScheduler())
{
    setWindowTitle(tr("Backup"));
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(14);
    m_addJob = new AccentButtonStyle(tr("Add job"), true, page);
    m_addJob->setObjectName(QStringLiteral("addJob"));
    m_addJob->setSymbolName(symbol("plus"));
    m_editor = new BackupJobEditor(settings, page);
    m_editor->hide();
    m_column->addWidget(m_addJob, 0, Qt::AlignLeft);
    m_column->addWidget(m_editor);
    m_column->addStretch(1);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_addJob, &QAbstractButton::clicked, this, &BackupScheduleView::startNewJob);
    connect(m_editor, &BackupJobEditor::closed, this, [this] {
        refresh();
        // The editor took its focused button along: the focus goes back to where it came from.
        m_addJob->setFocus(Qt::OtherFocusReason);
    });
    connect(&m_scheduler, &BackupScheduler::changed, this, &BackupScheduleView::refresh);
    connect(&settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(SettingKey::backupJobs) ||
            key == AppSettings::keyName(SettingKey::cloudDestinations))
            refresh();
    });
    refresh();
}

BackupScheduleView::~BackupScheduleView() = default;

void BackupScheduleView::refresh()
{
    const QList<BackupJob> &jobs = m_settings.get(settingkeys::backupJobs);
    if (m_cards.size() != jobs.size())
        rebuildCards();
    watchControllers();
    const QDateTime now = m_scheduler.now();
    const QList<CloudDestination> &clouds = m_settings.get(settingkeys::cloudDestinations);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const BackupJob &job = jobs[i];
        BackupJobCard::Shown shown;
        shown.job = job;
        shown.clouds = clouds;
        shown.now = now;
        shown.status = m_scheduler.status(job, now);
        shown.controller = m_scheduler.controllers().value(job.id).get();
        if (m_scheduler.chunkRuns().contains(job.id))
            shown.chunkRun = m_scheduler.chunkRuns().value(job.id);
        // A run makes the count it would copy stale: its preview goes when it starts.
        if (shown.controller || shown.chunkRun)
            m_previews.remove(job.id);
        shown.previewing = m_previewing.contains(job.id);
        if (m_previews.contains(job.id))
            shown.preview = m_previews.value(job.id);
        m_cards[i]->show(shown);
    }
    const bool formShown = m_editor->isVisible() || m_editor->isOpen();
    m_addJob->setVisible(!formShown);
    m_addJob->setProminent(jobs.isEmpty());
}

void BackupScheduleView::rebuildCards()
{
    // A card may be the one whose button asked for this (its delete button): let it finish first.
    for (BackupJobCard *card : std::as_const(m_cards)) {
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    m_cards.clear();
    const qsizetype count = m_settings.get(settingkeys::backupJobs).size();
    for (qsizetype i = 0; i < count; ++i) {
        auto *card = new BackupJobCard(m_addJob->parentWidget());
        card->setObjectName(QStringLiteral("jobCard%1").arg(i));
        // Each button acts on the job value the card was drawn with.
        connect(card, &BackupJobCard::enabledToggled, this,
                [this, card](bool on) { setJobEnabled(card->job().id, on); });
        connect(card, &BackupJobCard::editRequested, this, [this, card] { startEditing(card->job()); });
        connect(card, &BackupJobCard::deleteRequested, this, [this, card] { deleteJob(card->job().id); });
        connect(card, &BackupJobCard::actionRequested, this, [this, card](backuplist::Action action) {
            const BackupJob job = card->job();
            switch (action) {
            case backuplist::Action::runNow:
                runNow(job);
                break;
            case backuplist::Action::pause:
                m_scheduler.stopJob(job.id);
                break;
            case backuplist::Action::preview:
                previewJob(job);
                break;
            }
        });
        m_column->insertWidget(int(i), card);
        m_cards.append(card);
    }
}

void BackupScheduleView::watchControllers()
{
    // A running copy reports its progress on its own controller, not through the scheduler.
    for (const auto &controller : m_scheduler.controllers())
        connect(controller.get(), &CopyTaskController::changed, this, &BackupScheduleView::refresh,
                Qt::UniqueConnection);
}

void BackupScheduleView::runNow(const BackupJob &job)
{
    // The scheduler's own "run now" clears the pause, lets the run outlive its window and starts it.
    m_scheduler.runNow(job);
}

void BackupScheduleView::previewJob(const BackupJob &job)
{
    m_previewing[job.id] += 1;
    refresh();
    // The count runs on a pool thread with its own copy of the job; its result comes back on the
    // main thread and is dropped when this view is gone by then.
    QPointer<BackupScheduleView> view(this);
    platform::workPool().start([job, view] {
        const pendingfiles::Count counted = BackupScheduler::countPendingFiles(job);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view, id = job.id, counted] {
                if (view)
                    view->storePreview(id, counted.count, counted.bytes);
            },
            Qt::QueuedConnection);
    });
}

void BackupScheduleView::storePreview(const QUuid &jobId, int count, qint64 bytes)
{
    if (--m_previewing[jobId] <= 0)
        m_previewing.remove(jobId);
    m_previews.insert(jobId, backuplist::previewText(count, bytes));
    refresh();
}

void BackupScheduleView::deleteJob(const QUuid &jobId)
{
    if (const auto controller = m_scheduler.controllers().value(jobId))
        controller->cancel();
    QList<BackupJob> jobs = m_settings.get(settingkeys::backupJobs);
    jobs.removeIf([&](const BackupJob &job) { return job.id == jobId; });
    // Storing the jobs also refreshes the wake schedule (the power manager watches them).
    m_settings.set(settingkeys::backupJobs, jobs);
}

void BackupScheduleView::setJobEnabled(const QUuid &jobId, bool enabled)
{
    QList<BackupJob> jobs = m_settings.get(settingkeys::backupJobs);
    auto found = std::find_if(jobs.begin(), jobs.end(), [&](const BackupJob &j) { return j.id == jobId; });
    if (found == jobs.end())
        return;
    found->enabled = enabled;
    m_settings.set(settingkeys::backupJobs, jobs);
}

void BackupScheduleView::startNewJob()
{
    m_editor->startNewJob();
    refresh();
    // The editor opens on its first control, brought into view, whatever held the focus before.
    a11y::focusFirstControl(m_editor);
}

void BackupScheduleView::startEditing(const BackupJob &job)
{
    m_editor->startEditing(job);
    refresh();
    a11y::focusFirstControl(m_editor);
}
