/*
 * Lists the file-transfer tasks from AppState as task cards and offers a form for setting up a new
 * transfer; when there are no cards and no form, an intro is shown instead. syncCards keeps
 * m_cards, and the card column, matching AppState's tasks in order. The form's state lives in
 * m_setupSource, m_setupDestination, m_formTypes, m_formVideo and m_destinationGuessed, and
 * refresh turns all of it into widget visibility, texts and prominence. A hand-off through
 * AppState's pending source and destination opens the form pre-filled, and startTransfer passes
 * the form to AppState.startCopyFilesTask.
 */
#include "ui/tools/CopyFilesView.h"

#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "platform/DefaultsStore.h"
#include "platform/FolderPaths.h"
#include "ui/card/TaskCardView.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/tools/ToolPage.h"
#include "ui/tools/ToolWidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using toolpage::textLabel;

// The Everything preset's key. presetExtensions has no branch for it, so it yields no extension
// list.
const QString kAll = QStringLiteral("all");

// The intro's ring: a thin accent circle with the symbol in its middle.
class IntroRing : public QWidget {
public:
    // Fixed at 116 square; the 40-point symbol at 38 sits centred, since (116 − 40) / 2 = 38.
    explicit IntroRing(QWidget *parent) : QWidget(parent) { setFixedSize(116, 116); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::withOpacity(theme::accentColor(), 0.25), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        symbols::paint(painter, QRectF(38, 38, 40, 40), symbol("doc.on.doc.fill"),
                       theme::accentColor());
    }
};

// Returns the card and writes its column through content, so the caller adds its rows under the
// header; content must point at a valid pointer.
QWidget *stepCard(int number, const QString &title, QWidget *parent, QVBoxLayout **content)
{
    auto *card = new GlassCard(parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new toolpage::StepBadge(number, card, theme::FontDesign::Rounded));
    header->addWidget(textLabel(title, 13.5, QFont::DemiBold, theme::primaryLabel(), card,
                                theme::FontDesign::Rounded));
    header->addStretch(1);
    column->addLayout(header);
    *content = column;
    return card;
}

// canonicalFilePath resolves links and comes back empty for a path that does not exist, so such a
// path is compared in its cleaned form instead.
QString canonicalOrClean(const QUrl &url)
{
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

// build runs first, so every widget exists before the connected slots or refresh touch them. At
// the end, the hand-off is consumed and the openCopyFiles flag is cleared.
CopyFilesView::CopyFilesView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings)
{
    setWindowTitle(tr("Copy Files"));
    build();
    // A transfer is marked as one only after it is listed: every change looks at the list again.
    connect(&m_state, &AppState::tasksChanged, this, &CopyFilesView::syncCards);
    connect(&m_state, &AppState::changed, this, &CopyFilesView::syncCards);
    // Acts only while the flag is set. Clearing it at once means a later request to open Copy
    // Files raises the flag again.
    connect(&m_state, &AppState::openCopyFilesChanged, this, [this] {
        if (!m_state.openCopyFiles())
            return;
        consumeHandOff();
        m_state.setOpenCopyFiles(false);
    });
    syncCards();
    consumeHandOff();
    if (m_state.openCopyFiles())
        m_state.setOpenCopyFiles(false);
    refresh();
}

// m_cards also holds each card's shared task pointer, which is released only when the list is
// destroyed after this body has run.
CopyFilesView::~CopyFilesView()
{
    // The cards go before the tasks they show.
    for (Card &card : m_cards)
        delete card.view;
}

// Computed once from the default allowedExtensions. std::get throws if that default is not a
// QStringList.
const QStringList &CopyFilesView::standardExtensions()
{
    static const QStringList list =
        std::get<QStringList>(AppSettings::defaultValue(SettingKey::allowedExtensions));
    return list;
}

const QStringList &CopyFilesView::videoExtensions()
{
    return defaultVideoExtensionList();
}

// Example: "raw" with video gives the standard list without jpg, jpeg and jpe, then the video
// list. "all", or any other unknown key, gives nullopt whatever video is.
std::optional<QStringList> CopyFilesView::presetExtensions(const QString &preset, bool video)
{
    static const QStringList jpegs{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("jpe")};
    QStringList list;
    if (preset == QStringLiteral("rawjpg")) {
        list = standardExtensions();
    } else if (preset == QStringLiteral("raw")) {
        for (const QString &extension : standardExtensions())
            if (!jpegs.contains(extension))
                list.append(extension);
    } else if (preset == QStringLiteral("jpg")) {
        list = jpegs;
    } else {
        return std::nullopt;
    }
    if (video)
        list += videoExtensions();
    return list;
}

// The task limit is checked first, so it blocks even before the folders are chosen. A missing
// folder returns an empty reason; the caller disables Start for that on its own.
QString CopyFilesView::startBlockReason(int taskCount, const std::optional<QUrl> &source,
                                        const std::optional<QUrl> &destination)
{
    if (taskCount >= AppState::maxTasks)
        return tr("Five copies are already listed — clear a finished one to start another.");
    if (!source || !destination)
        return {};
    const QString from = canonicalOrClean(*source);
    const QString to = canonicalOrClean(*destination);
    // Blocks a destination that folderpaths::isAtOrBelow reports at or below the source, for
    // example /Photos/Backup for /Photos.
    if (folderpaths::isAtOrBelow(to, from))
        return tr("The destination is inside the folder being copied — choose a place outside it.");
    // The copy is made as a folder of the source's name inside the destination.
    const QString copy = QDir::cleanPath(to + u'/' + QFileInfo(from).fileName());
    // Example: copying /Volumes/Card/Shoot into /Volumes/Card gives /Volumes/Card/Shoot, the
    // source itself.
    if (copy == from)
        return tr("The copy would land on the folder itself — choose another destination.");
    return {};
}

// Top to bottom: the cards, the form, the New transfer button and the intro. refresh shows at most
// one of the last three groups.
void CopyFilesView::build()
{
    const auto [scroll, content, column] = toolpage::scrollingColumn(this);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(14);
    column->addLayout(m_cardColumn);

    m_form = buildForm();
    column->addWidget(m_form);
    m_newTransfer = new AccentButtonStyle(tr("New transfer"), false, content);
    m_newTransfer->setObjectName(QStringLiteral("newTransferButton"));
    m_newTransfer->setSymbolName(symbol("plus"));
    connect(m_newTransfer, &AccentButtonStyle::clicked, this, &CopyFilesView::openForm);
    column->addWidget(m_newTransfer, 0, Qt::AlignLeft);
    m_intro = buildIntro();
    column->addWidget(m_intro);
    column->addStretch(1);
    scroll->setWidget(content);
}

// Both the intro's button and New transfer call openForm, which starts from the stored defaults.
QWidget *CopyFilesView::buildIntro()
{
    auto *intro = new QWidget(this);
    intro->setObjectName(QStringLiteral("intro"));
    auto *column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(18);
    column->addWidget(new IntroRing(intro), 0, Qt::AlignHCenter);
    column->addWidget(textLabel(tr("Move files, safely"), 20, QFont::Bold, theme::primaryLabel(),
                                intro, theme::FontDesign::Rounded),
                      0, Qt::AlignHCenter);
    auto *description =
        textLabel(tr("Copies any folder to any destination with the same care as a card:\n"
                     "every file verified, dropped connections retried, and an interrupted\n"
                     "copy resumes instead of starting over. Originals are never touched."),
                  12.5, QFont::Normal, theme::secondaryLabel(), intro);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description, 0, Qt::AlignHCenter);
    auto *choose = new AccentButtonStyle(tr("Choose what to copy…"), true, intro);
    choose->setObjectName(QStringLiteral("introButton"));
    choose->setSymbolName(symbol("folder"));
    connect(choose, &AccentButtonStyle::clicked, this, &CopyFilesView::openForm);
    column->addWidget(choose, 0, Qt::AlignHCenter);
    return intro;
}

// Builds two step cards (source with type chips, then destination with the guessed note), the
// action row and the start-reason line; all of their state is set by refresh.
QWidget *CopyFilesView::buildForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("transferForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Step 1: the source and the type preset.
    QVBoxLayout *first = nullptr;
    column->addWidget(stepCard(1, tr("What gets copied?"), form, &first));
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new SymbolView(symbol("folder.fill"), 16, theme::accentColor(), form));
    m_sourceText = new ElidedLabel(QString(), form);
    m_sourceText->setObjectName(QStringLiteral("sourceText"));
    m_sourceText->setFont(theme::systemFont(12));
    sourceRow->addWidget(m_sourceText, 1);
    m_sourceButton = new AccentButtonStyle(tr("Choose…"), true, form);
    m_sourceButton->setObjectName(QStringLiteral("sourceButton"));
    connect(m_sourceButton, &AccentButtonStyle::clicked, this, &CopyFilesView::chooseSource);
    sourceRow->addWidget(m_sourceButton);
    first->addLayout(sourceRow);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The keys must match the strings presetExtensions checks.
    const QList<std::pair<QString, QString>> presets{{kAll, tr("Everything")},
                                                     {QStringLiteral("rawjpg"), tr("RAW + JPG")},
                                                     {QStringLiteral("raw"), tr("RAW only")},
                                                     {QStringLiteral("jpg"), tr("JPG only")}};
    for (const auto &[value, label] : presets) {
        auto *chip = new AccentButtonStyle(label, false, form);
        chip->setObjectName(QStringLiteral("chip-") + value);
        // One type set is chosen, shown by its prominence: a screen reader hears a radio button.
        a11y::setRole(chip, QAccessible::RadioButton, "prominent");
        // value is captured by copy, so each chip keeps its own key after the loop.
        connect(chip, &AccentButtonStyle::clicked, this, [this, value] { selectPreset(value); });
        m_chips.insert(value, chip);
        chips->addWidget(chip);
    }
    m_videoChip = new AccentButtonStyle(tr("+ Video"), false, form);
    m_videoChip->setObjectName(QStringLiteral("videoChip"));
    a11y::setRole(m_videoChip, QAccessible::CheckBox, "prominent");
    connect(m_videoChip, &AccentButtonStyle::clicked, this, &CopyFilesView::toggleVideo);
    chips->addWidget(m_videoChip);
    chips->addStretch(1);
    first->addLayout(chips);

    // Step 2: the destination.
    QVBoxLayout *second = nullptr;
    column->addWidget(stepCard(2, tr("Where to?"), form, &second));
    auto *destinationRow = new QHBoxLayout;
    destinationRow->addWidget(
        new SymbolView(symbol("externaldrive.fill"), 16, theme::accentColor(), form));
    m_destinationText = new ElidedLabel(QString(), form);
    m_destinationText->setObjectName(QStringLiteral("destinationText"));
    m_destinationText->setFont(theme::systemFont(12));
    destinationRow->addWidget(m_destinationText, 1);
    m_destinationButton = new AccentButtonStyle(tr("Choose…"), false, form);
    m_destinationButton->setObjectName(QStringLiteral("destinationButton"));
    connect(m_destinationButton, &AccentButtonStyle::clicked, this,
            &CopyFilesView::chooseDestination);
    destinationRow->addWidget(m_destinationButton);
    second->addLayout(destinationRow);
    // Shown only while the destination came from the source's transfer origin rather than from the
    // user.
    m_guessed = new QWidget(form);
    m_guessed->setObjectName(QStringLiteral("guessedLabel"));
    auto *guessedRow = new QHBoxLayout(m_guessed);
    guessedRow->setContentsMargins(0, 0, 0, 0);
    guessedRow->setSpacing(5);
    guessedRow->addWidget(
        new SymbolView(symbol("sparkles"), 11, theme::secondaryLabel(), m_guessed));
    auto *guessedText = textLabel(
        tr("Guessed — this folder was originally copied from here. Change it if that's not right."),
        11, QFont::Normal, theme::secondaryLabel(), m_guessed);
    guessedText->setWordWrap(true);
    guessedRow->addWidget(guessedText, 1);
    second->addWidget(m_guessed);

    // The actions.
    auto *actions = new QHBoxLayout;
    m_start = new AccentButtonStyle(tr("Start copy"), true, form);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setSymbolName(symbol("play.fill"));
    connect(m_start, &AccentButtonStyle::clicked, this, &CopyFilesView::startTransfer);
    actions->addWidget(m_start);
    auto *cancel = new AccentButtonStyle(tr("Cancel"), false, form);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel only hides the form; the next openForm resets its fields.
    connect(cancel, &AccentButtonStyle::clicked, this, [this] {
        m_showSetup = false;
        refresh();
    });
    actions->addWidget(cancel);
    actions->addStretch(1);
    auto *defaults = new AccentButtonStyle(tr("Defaults…"), false, form);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    defaults->setSymbolName(symbol("gearshape"));
    defaults->setToolTip(tr("Set the default folders and file types for new transfers"));
    connect(defaults, &AccentButtonStyle::clicked, this,
            [this] { SettingsPaneLink::open(m_state, AppState::SettingsPane::copyFiles); });
    actions->addWidget(defaults);
    column->addLayout(actions);
    m_startReason = textLabel(QString(), 11, QFont::Normal, theme::orange(), form);
    m_startReason->setObjectName(QStringLiteral("startReason"));
    m_startReason->setWordWrap(true);
    column->addWidget(m_startReason);
    return form;
}

// Example: with cards [A, B] and transfers [C, A], B's card is deleted, C gets a new card at 0,
// and A moves to 1.
void CopyFilesView::syncCards()
{
    QList<std::shared_ptr<CopyTaskController>> transfers;
    for (const auto &task : m_state.tasks())
        if (task->isFileTransfer)
            transfers.append(task);
    // Drop the cards of tasks that left the list, then build or reorder the rest.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!transfers.contains(it->task)) {
            delete it->view;
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // Each pass takes the card out and inserts it at i, so after the loop m_cards follows the
    // transfer order.
    for (int i = 0; i < transfers.size(); ++i) {
        const auto found = std::find_if(m_cards.begin(), m_cards.end(), [&](const Card &card) {
            return card.task == transfers[i];
        });
        Card card;
        if (found == m_cards.end()) {
            card.task = transfers[i];
            card.view = new TaskCardView(*card.task, m_state, m_settings, this);
            card.view->setProperty("taskId", card.task->id());
        } else {
            card = *found;
            m_cards.erase(found);
        }
        m_cards.insert(i, card);
        // A widget is moved only when it sits at the wrong index, which saves a relayout when the
        // order is unchanged.
        if (m_cardColumn->indexOf(card.view) != i) {
            m_cardColumn->removeWidget(card.view);
            m_cardColumn->insertWidget(i, card.view);
        }
    }
    refresh();
}

// Shows the form, the New transfer button or the intro: the form while setting up, then the button
// if any cards exist, otherwise the intro.
void CopyFilesView::refresh()
{
    m_form->setVisible(m_showSetup);
    m_newTransfer->setVisible(!m_showSetup && !m_cards.isEmpty());
    m_intro->setVisible(!m_showSetup && m_cards.isEmpty());

    m_sourceText->setFullText(m_setupSource
                                  ? abbreviatedPath(m_setupSource->toLocalFile())
                                  : tr("Choose the folder to copy"));
    m_sourceButton->setText(m_setupSource ? tr("Change…") : tr("Choose…"));
    m_sourceButton->setAccessibleName(m_setupSource ? tr("Change the folder to copy")
                                                    : tr("Choose the folder to copy"));
    // The source button is prominent until a source is chosen, then the destination button until a
    // destination is chosen, which leads the user through the steps in order.
    m_sourceButton->setProminent(!m_setupSource);
    m_destinationText->setFullText(
        m_setupDestination ? abbreviatedPath(m_setupDestination->toLocalFile())
                           : tr("The folder is copied into this location"));
    m_destinationButton->setText(m_setupDestination ? tr("Change…") : tr("Choose…"));
    m_destinationButton->setAccessibleName(m_setupDestination
                                               ? tr("Change where the folder is copied to")
                                               : tr("Choose where the folder is copied to"));
    m_destinationButton->setProminent(m_setupSource && !m_setupDestination);
    m_guessed->setVisible(m_destinationGuessed);

    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setProminent(m_formTypes == it.key());
    // Everything already copies every type, so the video toggle is hidden for it.
    m_videoChip->setVisible(m_formTypes != kAll);
    m_videoChip->setText(m_formVideo ? tr("✓ Video") : tr("+ Video"));
    m_videoChip->setProminent(m_formVideo);

    // Counts every listed task, not only the file transfers.
    const QString reason =
        startBlockReason(int(m_state.tasks().size()), m_setupSource, m_setupDestination);
    // Start needs both folders and no blocking reason; the same reason is shown under the buttons
    // and as the tooltip.
    m_start->setEnabled(m_setupSource && m_setupDestination && reason.isEmpty());
    m_startReason->setText(reason);
    m_startReason->setVisible(!reason.isEmpty());
    m_start->setToolTip(reason);
}

// The fields are cleared first, so any default that is missing stays empty rather than keeping the
// last transfer's value.
void CopyFilesView::resetForm()
{
    m_setupSource.reset();
    m_setupDestination.reset();
    m_formTypes = kAll;
    m_formVideo = false;
    m_destinationGuessed = false;
    loadDefaults();
}

void CopyFilesView::openForm()
{
    resetForm();
    m_showSetup = true;
    refresh();
}

// A missing or empty folder default leaves the current value. A missing types or video default
// falls back to Everything and no video.
void CopyFilesView::loadDefaults()
{
    const DefaultsStore &defaults = m_settings.defaults();
    if (const auto source = defaults.stringValue(QStringLiteral("copyFilesSource"));
        source && !source->isEmpty())
        m_setupSource = QUrl::fromLocalFile(*source);
    if (const auto destination = defaults.stringValue(QStringLiteral("copyFilesDestination"));
        destination && !destination->isEmpty())
        m_setupDestination = QUrl::fromLocalFile(*destination);
    m_formTypes = defaults.stringValue(QStringLiteral("copyFilesTypes")).value_or(kAll);
    m_formVideo = defaults.boolValue(QStringLiteral("copyFilesVideo")).value_or(false);
    refresh();
}

// The defaults are loaded first, so the handed-off folders override them. Each pending value is
// cleared once it is read, so a hand-off is used only once.
void CopyFilesView::consumeHandOff()
{
    if (!m_state.pendingTaskSource() && !m_state.pendingTaskDestination())
        return;
    m_destinationGuessed = false;
    loadDefaults();
    if (const std::optional<QUrl> source = m_state.pendingTaskSource()) {
        m_setupSource = *source;
        m_state.setPendingTaskSource(std::nullopt);
        if (!m_state.pendingTaskDestination()) {
            // The destination is guessed only when none was handed off and
            // CopyTaskController::transferOrigin yields one.
            if (const std::optional<QUrl> origin = CopyTaskController::transferOrigin(*source)) {
                m_setupDestination = *origin;
                m_destinationGuessed = true;
            }
        }
    }
    if (const std::optional<QUrl> destination = m_state.pendingTaskDestination()) {
        m_setupDestination = *destination;
        m_state.setPendingTaskDestination(std::nullopt);
    }
    m_showSetup = true;
    refresh();
}

void CopyFilesView::chooseSource()
{
    // The panel opens at the current folder when there is one; a cancelled or empty choice changes
    // nothing.
    Dialogs::FilePanel panel;
    panel.title = tr("Choose the folder to copy");
    panel.acceptLabel = tr("Choose");
    if (m_setupSource)
        panel.directory = m_setupSource->toLocalFile();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        m_setupSource = QUrl::fromLocalFile(*path);
        refresh();
    });
}

void CopyFilesView::chooseDestination()
{
    Dialogs::FilePanel panel;
    panel.title = tr("Choose where the folder should be copied to");
    panel.acceptLabel = tr("Choose");
    if (m_setupDestination)
        panel.directory = m_setupDestination->toLocalFile();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        m_setupDestination = QUrl::fromLocalFile(*path);
        // A folder the user picks is no longer a guess, so the note is hidden.
        m_destinationGuessed = false;
        refresh();
    });
}

void CopyFilesView::selectPreset(const QString &preset)
{
    m_formTypes = preset;
    refresh();
}

void CopyFilesView::toggleVideo()
{
    m_formVideo = !m_formVideo;
    refresh();
}

// Repeats the checks that enable Start, since the task list may have changed after the last
// refresh.
void CopyFilesView::startTransfer()
{
    if (!m_setupSource || !m_setupDestination)
        return;
    if (!startBlockReason(int(m_state.tasks().size()), m_setupSource, m_setupDestination).isEmpty())
        return;
    m_state.startCopyFilesTask(*m_setupSource, *m_setupDestination,
                               presetExtensions(m_formTypes, m_formVideo));
    m_showSetup = false;
    // Called directly so the new card and the hidden form show at once.
    syncCards();
}
