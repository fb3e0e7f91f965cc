#include "ui/card/TaskCardView.h"

#include "app/AppState.h"
#include "app/VolumeWatcher.h"
#include "copy/CardEraser.h"
#include "copy/CopyTaskController.h"
#include "history/HistoryStore.h"
#include "model/AppSettings.h"
#include "naming/NamingService.h"
#include "platform/ThreadPriority.h"
#include "ui/card/TaskCardSections.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace sk = settingkeys;
using taskcard::Content;

namespace {

// Redraws come at most this often while the task streams progress.
constexpr int framePeriodMs = 33;

// Writes the whole text or nothing: a report is never left half-written at its place.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

TaskCardView::TaskCardView(CopyTaskController &task, AppState &state, AppSettings &settings,
                           QWidget *parent)
    : GlassCard(parent), m_task(task), m_taskAlive(&task), m_state(state), m_settings(settings),
      m_layout(new QVBoxLayout(this)), m_refreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("taskCard"));
    setAccessibleName(QStringLiteral("Copy task"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(14);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &TaskCardView::refresh);
    connect(&task, &CopyTaskController::changed, this, &TaskCardView::scheduleRefresh);
    connect(&task, &CopyTaskController::phaseChanged, this, [this](const TaskPhase &previous) {
        // Seen as it happens: a short run can start and end between two redraws.
        if (taskcard::isTransferring(previous) && !taskcard::isTransferring(m_task.phase()) &&
            !m_task.phase().isActive())
            m_outcomePending = true;
        scheduleRefresh();
    });
    // A task taken off the list goes before its card: until the host drops the card, nothing on
    // it may reach the task.
    connect(&task, &QObject::destroyed, this, [this] {
        m_refreshTimer->stop();
        setEnabled(false);
    });
    connect(&settings, &AppSettings::changed, this, &TaskCardView::scheduleRefresh);
    connect(&HistoryStore::shared(), &HistoryStore::recordsChanged, this,
            &TaskCardView::scheduleRefresh);
    // A card that goes or comes changes the summary's erase section.
    connect(&state.volumeWatcher(), &VolumeWatcher::volumeUnmounted, this,
            &TaskCardView::scheduleRefresh);
    connect(&state.volumeWatcher(), &VolumeWatcher::cardInserted, this,
            &TaskCardView::scheduleRefresh);
    showContent(taskcard::contentFor(taskcard::switchState(task)));
    refresh();
}

TaskCardView::~TaskCardView() = default;

void TaskCardView::scheduleRefresh()
{
    if (m_refreshTimer->isActive())
        return;
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : framePeriodMs;
    m_refreshTimer->start(int(std::max<qint64>(0, framePeriodMs - since)));
}

void TaskCardView::refresh()
{
    m_refreshTimer->stop();
    m_sinceRefresh.start();
    if (!m_taskAlive)
        return;
    // A control that goes from under the focus (Pause when the copy ends) would hand it on to the
    // next control of the window, at its top: it stays in this card instead, and the view going
    // out gives it up only once the new one has it.
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    const Content wanted = taskcard::contentFor(taskcard::switchState(m_task));
    taskcard::Section *previous = nullptr;
    if (wanted != m_content || !m_section) {
        previous = m_section;
        showContent(wanted);
    }
    m_section->refresh();
    // Cards stand side by side with the same buttons: each is named for what it copies.
    const QString name = m_task.sourceURL() ? QStringLiteral("Copy task: ") +
                                                  taskcard::lastComponent(m_task.sourceURL())
                                            : QStringLiteral("Copy task");
    if (accessibleName() != name)
        setAccessibleName(name);
    if (QWidget *now = window()->focusWidget();
        hadFocus &&
        !(now && m_section->isAncestorOf(now) && now->isVisibleTo(this) && now->isEnabled()))
        a11y::focusFirstControl(m_section);
    if (previous) {
        m_layout->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    if (m_outcomePending) {
        m_outcomePending = false;
        a11y::announce(this, taskcard::outcomeText(m_task));
    }
}

void TaskCardView::showContent(Content content)
{
    const auto adopt = [this](std::unique_ptr<taskcard::Section> &spare) -> taskcard::Section * {
        if (spare)
            spare->setParent(this);
        return spare.release();
    };
    m_content = content;
    m_section = nullptr;
    switch (content) {
    case Content::setUp:
        m_section = new taskcard::SetUpSection(*this, this);
        break;
    case Content::progress:
        m_section = adopt(m_spareProgress);
        if (!m_section)
            m_section = new taskcard::ProgressSection(*this, this);
        break;
    case Content::summary:
        m_section = adopt(m_spareSummary);
        if (!m_section)
            m_section = new taskcard::SummarySection(*this, this);
        break;
    case Content::bookingChoice:
        m_section = new taskcard::BookingChoiceSection(*this, this);
        break;
    case Content::collisionPrompt:
        m_section = new taskcard::CollisionSection(*this, this);
        break;
    }
    m_layout->addWidget(m_section);
    m_section->show();
    QTimer::singleShot(0, this, &TaskCardView::prepareSpareContent);
}

void TaskCardView::prepareSpareContent()
{
    // Building a view's labels and buttons takes a few milliseconds. Done when a run starts, it
    // would land in the frame that switches the card over, and five cards starting together
    // would build five views in one frame; so each is built ahead, one per turn of the loop.
    const auto prepared = [this](std::unique_ptr<taskcard::Section> spare) {
        // Polished and laid out at the card's width, so taking it in costs little more than a paint.
        spare->ensurePolished();
        spare->resize(m_section ? m_section->width() : width(), spare->sizeHint().height());
        return spare;
    };
    if (!m_spareProgress && m_content != Content::progress && m_content != Content::summary) {
        m_spareProgress = prepared(std::make_unique<taskcard::ProgressSection>(*this, nullptr));
        QTimer::singleShot(0, this, &TaskCardView::prepareSpareContent);
    } else if (!m_spareSummary && m_content != Content::summary) {
        m_spareSummary = prepared(std::make_unique<taskcard::SummarySection>(*this, nullptr));
    }
}

// The set-up's operations.

void TaskCardView::chooseSource()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose the memory card or folder to copy from");
    panel.acceptLabel = QStringLiteral("Use as Source");
    if (const auto &source = m_task.sourceURL())
        panel.directory = source->toLocalFile();
    QPointer<CopyTaskController> task(&m_task);
    Dialogs::current().openFolder(this, panel, [task](std::optional<QString> path) {
        if (!task || !path || path->isEmpty())
            return;
        const QUrl url = QUrl::fromLocalFile(*path);
        task->setSource(url, VolumeWatcher::isMemoryCard(url));
    });
}

void TaskCardView::chooseDestination()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose the base folder \u2014 a new shoot folder will be created "
                                 "inside it");
    panel.acceptLabel = QStringLiteral("Use as Destination");
    // The default destination, not the task's own.
    panel.directory = m_settings.get(sk::destinationPath);
    QPointer<CopyTaskController> task(&m_task);
    AppSettings *settings = &m_settings;
    Dialogs::current().openFolder(this, panel, [task, settings](std::optional<QString> path) {
        if (!task || !path || path->isEmpty())
            return;
        task->setDestinationBase(QUrl::fromLocalFile(*path));
        settings->rememberDestination(*path);
    });
}

void TaskCardView::applyPreset(const SettingsPreset &preset)
{
    m_settings.apply(preset);
    if (m_task.phase().isActive())
        return;
    if (!preset.destinationPath.isEmpty())
        m_task.setDestinationBase(QUrl::fromLocalFile(preset.destinationPath));
    if (m_task.sourceURL())
        m_task.scan();
}

void TaskCardView::closeCard()
{
    // The list's owner deletes this card when the task goes; doing it from the application
    // state's own turn keeps the pressed button alive until its click has returned.
    QPointer<CopyTaskController> task(&m_task);
    AppState *state = &m_state;
    QMetaObject::invokeMethod(
        state,
        [state, task] {
            if (task)
                state->removeTask(task);
        },
        Qt::QueuedConnection);
}

void TaskCardView::editFolderName(const QString &name)
{
    // A typed name is the user's: a suggestion that was under way must not replace it.
    m_task.manualFolderName = true;
    m_task.setFolderName(name);
}

void TaskCardView::suggestName()
{
    m_task.manualFolderName = false;
    m_task.suggestFolderName();
}

// The progress view's operations.

void TaskCardView::togglePause()
{
    if (m_task.isPaused())
        m_task.resume();
    else
        m_task.pause();
}

void TaskCardView::cancelWaitingStart()
{
    if (m_task.phase().kind() == TaskPhase::Kind::scanning) {
        m_task.cancel();
        return;
    }
    m_task.setAutoStarting(false);
    m_task.setStatusDetail(QString());
}

// The booking choice and the collision prompt.

void TaskCardView::chooseEvent(const ShootEvent &event)
{
    // Picking a booking asks for its name, also after a name was typed.
    m_task.manualFolderName = false;
    m_task.chooseEvent(event);
}

void TaskCardView::skipEventChoice()
{
    m_task.skipEventChoice();
}

void TaskCardView::mergeIntoExisting()
{
    m_task.mergeIntoExistingFolder();
}

void TaskCardView::keepSeparate()
{
    const auto prompt = m_task.collisionPrompt();
    if (!prompt)
        return;
    // The next free name is looked for again now: another card may have taken the one the prompt
    // offered meanwhile. The start then tests the folder again instead of copying into it blind.
    QString next = prompt->next;
    if (const auto base = m_task.destinationBase()) {
        const QString cleaned = NamingService::cleanFolderName(prompt->existing);
        if (!cleaned.isEmpty())
            next = m_task.nextFolderName(cleaned, *base);
    }
    const bool autoStarting = m_task.autoStarting();
    m_task.dismissCollisionPrompt();
    m_task.setAutoStarting(autoStarting);
    m_task.setFolderName(next);
    m_task.start();
}

void TaskCardView::dismissCollision()
{
    m_task.dismissCollisionPrompt();
}

// The summary's operations.

void TaskCardView::revealShoot()
{
    const auto folder = m_task.folderURL();
    if (!folder || !m_task.services.reveal)
        return;
    m_task.services.reveal->reveal(*folder);
}

std::optional<OffloadRecord> TaskCardView::historyRecord() const
{
    const auto id = m_task.historyRecordID();
    if (!id)
        return std::nullopt;
    for (const OffloadRecord &record : HistoryStore::shared().records())
        if (record.id == *id)
            return record;
    return std::nullopt;
}

void TaskCardView::saveTransferReport(const OffloadRecord &record)
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Save Transfer Report");
    panel.suggestedName = record.folderName + QStringLiteral(" \u2014 transfer report.html");
    panel.nameFilters = {QStringLiteral("HTML page (*.html *.htm)")};
    panel.directory = QDir::homePath();
    QPointer<TaskCardView> card(this);
    Dialogs::current().saveFile(this, panel, [card, record](std::optional<QString> path) {
        if (!card || !path || path->isEmpty())
            return;
        const QString target = *path;
        const HistoryStore *store = &HistoryStore::shared();
        // Reading the manifest and writing the page take the disk's time: off the main thread.
        // The store lives for the whole run and building a report only reads its folder.
        platform::workPool().start([card, record, target, store] {
            const QByteArray html = store->transferReportHTML(record).toUtf8();
            const std::optional<QString> failure = writeAtomically(target, html);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [card, target, failure] {
                    if (!card)
                        return;
                    if (failure) {
                        Dialogs::Alert alert;
                        alert.text = QStringLiteral("The transfer report couldn't be saved");
                        alert.informativeText = QStringLiteral("\u201c%1\u201d: %2")
                                                    .arg(QFileInfo(target).fileName(), *failure);
                        alert.style = Dialogs::AlertStyle::Warning;
                        Dialogs::current().alert(card, alert, [](int) {});
                        Q_EMIT card->reportFailed(*failure);
                        return;
                    }
                    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
                    Q_EMIT card->reportSaved(target);
                },
                Qt::QueuedConnection);
        });
    });
}

void TaskCardView::confirmEraseCard()
{
    const auto source = m_task.sourceURL();
    if (!source || CardEraser::refusal(m_task))
        return;
    Dialogs::Alert alert;
    alert.style = Dialogs::AlertStyle::Warning;
    alert.text = QStringLiteral("Erase \u201c") + taskcard::lastComponent(source) +
                 QStringLiteral("\u201d?");
    alert.informativeText = taskcard::eraseConfirmationText(
        m_task.completedCount() + m_task.skippedCount(), m_task.folderURL());
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Erase Card")};
    alert.cancelButton = 0;
    QPointer<CopyTaskController> task(&m_task);
    Dialogs::current().alert(this, alert, [task](int button) {
        // The guard is asked again: the answer may come long after the question.
        if (button != 1 || !task || CardEraser::refusal(*task))
            return;
        task->eraseCard();
    });
}
