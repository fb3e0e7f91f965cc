/*
 * Builds the main window's content: a header with the logo, running-count chip, wizard button and
 * settings link; a sidebar of tool tabs; and a stack with one page per tool, of which only the
 * copy tool is made up front. AppState drives the view through its signals, which update the
 * running count, rebuild the card list, switch tools and open or close the three modal sheets.
 * Cards are kept by task id and reused across rebuilds, and several task changes in one event-loop
 * turn rebuild the list once. Sheets open only while the view is visible, so showEvent syncs them
 * again along with the file-manager menu prompt.
 */
#include "ui/main/ContentView.h"

#include "app/AppState.h"
#include "app/HandOffUrl.h"
#include "model/AppSettings.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/main/FileManagerMenuPrompt.h"
#include "ui/newtask/NewTaskSheet.h"
#include "ui/main/CachedScrollBar.h"
#include "ui/main/CardColumn.h"
#include "ui/main/PulsingRing.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/card/TaskCardView.h"
#include "ui/main/ToolTab.h"
#include "ui/backup/BackupScheduleView.h"
#include "ui/tools/CopyFilesView.h"
#include "ui/tools/HistoryView.h"
#include "ui/tools/RenameToolView.h"
#include "ui/wizard/SetupWizardView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

int indexOf(ContentView::Tool tool)
{
    // Tool values index m_toolPages and m_tabs directly, so each one must be a valid slot in those
    // arrays.
    return int(tool);
}

// The header's logo, drawn from the vector image at the screen's scale.
class BrandLogo : public QWidget {
public:
    // Logical pixels; with the 5:1 image the hint comes to 170 × 34.
    static constexpr qreal height = 34;

    explicit BrandLogo(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Tarnwick Copy"));
    }
    QSize sizeHint() const override
    {
        // The image is five times as wide as it is high.
        return QSize(qRound(height * 5), qRound(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Rendered at the painter's device ratio on every paint, so the logo stays sharp on any
        // screen without a kept copy.
        const QPixmap logo =
            symbols::image(QStringLiteral("BrandLogo"), size(), painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(0, 0), logo);
    }
};

// The settings gear: the symbol in the muted colour on a faint circle.
class GearBadge : public QWidget {
public:
    static constexpr qreal glyph = 14, pad = 8;

    explicit GearBadge(QWidget *parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // 14 + 2 × 8 = 30, a square badge.
        const int side = qRound(glyph + 2 * pad);
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::primaryLabel(), 0.06));
        painter.drawEllipse(bounds);
        symbols::paint(painter, bounds.adjusted(pad, pad, -pad, -pad), symbol("gearshape.fill"),
                       theme::mutedColor());
    }
};

// The empty state's emblem: a faint circle, the pulsing ring over it and the card symbol on top.
class CardEmblem : public QWidget {
public:
    static constexpr qreal circle = 130, circleLine = 1.5, glyph = 42;

    explicit CardEmblem(QWidget *parent) : QWidget(parent), m_ring(new PulsingRing(this))
    {
        m_ring->setObjectName(QStringLiteral("pulsingRing"));
        // The emblem takes the ring's preferred size and both children cover all of it; the glyph
        // is created after the ring, so it stacks above it.
        setFixedSize(m_ring->sizeHint());
        m_ring->setGeometry(rect());
        m_glyph = new Glyph(this);
        m_glyph->setGeometry(rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::withOpacity(theme::accentColor(), 0.25), circleLine));
        painter.setBrush(Qt::NoBrush);
        // A fixed 130-pixel circle around the centre, drawn beneath both children.
        painter.drawEllipse(QRectF(rect()).center(), circle / 2, circle / 2);
    }

private:
    class Glyph : public QWidget {
    public:
        explicit Glyph(QWidget *parent) : QWidget(parent)
        {
            // Clicks and hovers pass through the glyph to the widgets beneath it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            const QPointF centre = QRectF(rect()).center();
            symbols::paint(painter,
                           QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph),
                           symbol("sdcard.fill"), theme::accentColor());
        }
    };

    PulsingRing *m_ring;
    Glyph *m_glyph = nullptr;
};

// The paper under everything, tiled at its own size.
const QPixmap &paperTile(qreal devicePixelRatio)
{
    // One tile shared by every view; it is redrawn only when the requested device ratio differs
    // from the last one.
    static QPixmap tile;
    if (tile.isNull() || !qFuzzyCompare(tile.devicePixelRatio(), devicePixelRatio))
        tile = symbols::image(QStringLiteral("PaperTexture"), QSizeF(128, 128), devicePixelRatio);
    return tile;
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *shown = new QLabel(text, parent);
    shown->setFont(font);
    // Only WindowText changes, on this label's own palette, so the other roles still follow the
    // application.
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, colour);
    shown->setPalette(palette);
    shown->setAlignment(Qt::AlignCenter);
    return shown;
}

} // namespace

QString ContentView::title(Tool tool)
{
    switch (tool) {
    case Tool::copy:
        return QStringLiteral("Copy Card");
    case Tool::files:
        return QStringLiteral("Copy Files");
    case Tool::rename:
        return QStringLiteral("Rename");
    case Tool::scheduled:
        return QStringLiteral("Backup");
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return {};
}

QString ContentView::symbolName(Tool tool)
{
    switch (tool) {
    case Tool::copy:
        return symbol("sdcard.fill");
    case Tool::files:
        return symbol("doc.on.doc.fill");
    case Tool::rename:
        return symbol("pencil.and.list.clipboard");
    case Tool::scheduled:
        return symbol("calendar.badge.clock");
    }
    return {};
}

ContentView::Environment ContentView::Environment::live()
{
    // System timers and the real file-manager menus; the other constructor accepts any Environment
    // in their place.
    return Environment{AppTimers::system(), FileManagerMenus::live()};
}

ContentView::ContentView(AppState &state, AppSettings &settings, QWidget *parent)
    : ContentView(state, settings, Environment::live(), parent)
{
}

ContentView::ContentView(AppState &state, AppSettings &settings, Environment environment,
                         QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("contentView"));
    // No control: the selected tool takes the focus when the window opens.
    setFocusPolicy(Qt::NoFocus);
    // Made before the layout; showEvent asks it to consider prompting each time the view is shown
    // by the application.
    m_menuPrompt = new FileManagerMenuPrompt(this, m_settings.defaults(), m_environment.timers,
                                             m_environment.menus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildSidebar());
    m_toolStack = new QStackedWidget(this);
    m_toolStack->setObjectName(QStringLiteral("toolContent"));
    body->addWidget(m_toolStack, 1);
    column->addLayout(body, 1);
    // Only the copy page exists now; toolPage makes the others when first selected.
    m_toolPages[indexOf(Tool::copy)] = buildCopyTool();
    m_toolStack->addWidget(m_toolPages[indexOf(Tool::copy)]);

    connect(&m_state, &AppState::changed, this, &ContentView::showRunningCount);
    // Gone cards go at once, in this turn, while new and reordered tasks wait for the single
    // queued refresh.
    connect(&m_state, &AppState::tasksChanged, this, [this] {
        dropGoneCards();
        scheduleCardRefresh();
    });
    // A request for the Copy Files tool, also one made before the window existed.
    auto followCopyFiles = [this] {
        // Unlike the new-task request below, this flag is left set, so a later call selects Copy
        // Files again.
        if (m_state.openCopyFiles())
            setSelectedTool(Tool::files);
    };
    connect(&m_state, &AppState::openCopyFilesChanged, this, followCopyFiles);
    auto followNewTask = [this] {
        if (!m_state.openNewTask())
            return;
        setShowNewTask(true);
        // Clearing the flag makes the request one-shot; the change signal that follows returns
        // early because the flag is now false.
        m_state.setOpenNewTask(false);
    };
    connect(&m_state, &AppState::openNewTaskChanged, this, followNewTask);
    connect(&m_state, &AppState::showSetupWizardChanged, this, &ContentView::syncSheets);
    connect(&m_state, &AppState::showHistoryChanged, this, &ContentView::syncSheets);

    // Running each handler once picks up any state set before the view existed, including pending
    // tool and new-task requests.
    showRunningCount();
    refreshCards();
    showToolChrome();
    followCopyFiles();
    followNewTask();
}

ContentView::~ContentView() = default;

QWidget *ContentView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    // The logo sits 2 further left than the rest of the row's inset.
    row->setContentsMargins(18, 14, 20, 12);
    row->setSpacing(12);
    row->addWidget(new BrandLogo(header), 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Starts without text; showRunningCount fills it in and hides it at zero.
    m_runningChip = new StatChip(symbol("arrow.triangle.2.circlepath"), QString(),
                                 theme::accentColor(), header);
    m_runningChip->setObjectName(QStringLiteral("runningChip"));
    row->addWidget(m_runningChip, 0, Qt::AlignVCenter);

    m_wizardButton = new AccentButtonStyle(QStringLiteral("Wizard"), false, header);
    m_wizardButton->setObjectName(QStringLiteral("wizardButton"));
    m_wizardButton->setSymbolName(symbol("wand.and.stars"));
    m_wizardButton->setToolTip(QStringLiteral("Re-run the setup wizard"));
    // The wizard only raises the state flag; syncSheets, connected to that flag's signal, opens
    // the sheet.
    connect(m_wizardButton, &QAbstractButton::clicked, this,
            [this] { m_state.setShowSetupWizard(true); });
    row->addWidget(m_wizardButton, 0, Qt::AlignVCenter);

    m_settingsLink = new SettingsPaneLink(AppState::SettingsPane::memoryCard, m_state,
                                          new GearBadge, header);
    m_settingsLink->setObjectName(QStringLiteral("settingsLink"));
    row->addWidget(m_settingsLink, 0, Qt::AlignVCenter);
    return header;
}

QWidget *ContentView::buildSidebar()
{
    // The sidebar's faint wash runs the full height of the body.
    class Sidebar : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), theme::withOpacity(theme::primaryLabel(), 0.03));
        }
    };
    auto *sidebar = new Sidebar(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    // A fixed width, so the tool stack takes all the extra width.
    sidebar->setFixedWidth(160);
    a11y::setRole(sidebar, QAccessible::PageTabList);
    sidebar->setAccessibleName(QStringLiteral("Tools"));
    auto *tabs = new QVBoxLayout(sidebar);
    tabs->setContentsMargins(8, 14, 8, 0);
    tabs->setSpacing(4);
    // One tab per tool, kept by index; showToolChrome and showEvent expect every tool to have one.
    for (const Tool tool : allTools) {
        auto *tab = new ToolTab(title(tool), symbolName(tool), sidebar);
        tab->setObjectName(QStringLiteral("tab-") + title(tool));
        // The tool is captured by value, so each tab selects its own tool.
        connect(tab, &QAbstractButton::clicked, this, [this, tool] { setSelectedTool(tool); });
        m_tabs[indexOf(tool)] = tab;
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    return sidebar;
}

QWidget *ContentView::buildCopyTool()
{
    m_copyStack = new QStackedWidget(this);
    m_copyStack->setObjectName(QStringLiteral("copyTool"));
    // Index 0 is the empty state and index 1 the card list; dropGoneCards and refreshCards switch
    // between them by those numbers.
    m_copyStack->addWidget(buildEmptyState());

    m_cardScroll = new QScrollArea(m_copyStack);
    m_cardScroll->setObjectName(QStringLiteral("cardList"));
    m_cardScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the column to the view's width; the card column's own layout adds
    // height as cards grow.
    m_cardScroll->setWidgetResizable(true);
    m_cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards that change height as their copies start and end redraw the bar.
    m_cardScroll->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    // The cards' own controls take the focus; the list scrolls to the one that has it.
    m_cardScroll->setFocusPolicy(Qt::NoFocus);
    // Neither the viewport nor the column paints a background, so the backdrop drawn in paintEvent
    // shows behind the cards.
    m_cardScroll->viewport()->setAutoFillBackground(false);
    m_cardColumn = addCardColumn(*m_cardScroll);
    // The backdrop shows through the list (the scroll area fills its content by default).
    m_cardScroll->widget()->setAutoFillBackground(false);
    m_copyStack->addWidget(m_cardScroll);
    return m_copyStack;
}

QWidget *ContentView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // One share of the free height above, two below: the group sits a third of the way down.
    column->addStretch(1);
    column->addWidget(new CardEmblem(empty), 0, Qt::AlignHCenter);

    QLabel *title = label(QStringLiteral("Insert a memory card"),
                          theme::systemFont(20, QFont::DemiBold, theme::FontDesign::Rounded),
                          theme::primaryLabel(), empty);
    title->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(title);
    QLabel *text = label(QStringLiteral("Cards are detected automatically and appear here,\n"
                                        "ready to copy. Or start a task manually."),
                         theme::systemFont(13), theme::mutedColor(), empty);
    text->setObjectName(QStringLiteral("emptyText"));
    column->addWidget(text);

    auto *start = new AccentButtonStyle(QStringLiteral("New Copy Task"), true, empty);
    start->setObjectName(QStringLiteral("newCopyTask"));
    start->setSymbolName(symbol("plus"));
    connect(start, &QAbstractButton::clicked, this, [this] { setShowNewTask(true); });
    column->addSpacing(6);
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return empty;
}

QWidget *ContentView::toolPage(Tool tool)
{
    // A reference into the array, so assigning page below also stores it for the next call.
    QWidget *&page = m_toolPages[indexOf(tool)];
    if (page)
        return page;
    // The other tools are made when first chosen, so the window comes up with the card list
    // alone.
    switch (tool) {
    // The constructor stores the copy page, so the early return above already handles this tool.
    case Tool::copy:
        break;
    case Tool::files:
        page = new CopyFilesView(m_state, m_settings, m_toolStack);
        break;
    case Tool::rename:
        page = new RenameToolView(m_state, m_settings, m_toolStack);
        break;
    case Tool::scheduled:
        page = new BackupScheduleView(m_state, m_settings, m_toolStack);
        break;
    }
    // Added to the stack once, when first made.
    m_toolStack->addWidget(page);
    return page;
}

void ContentView::setSelectedTool(Tool tool)
{
    // The page is made and shown even when the tool is selected already (a repeated request).
    m_toolStack->setCurrentWidget(toolPage(tool));
    // The page is switched before this check, so a repeated selection still brings its page
    // forward while the chrome and signal are skipped.
    if (m_selectedTool == tool)
        return;
    m_selectedTool = tool;
    showToolChrome();
    Q_EMIT selectedToolChanged(tool);
}

void ContentView::showToolChrome()
{
    // The selected tool is the list's one Tab stop (the arrows move within the list), however it
    // was chosen: a click, a screen reader's press or a hand-off. A tab that had the focus hands
    // it to the selected one.
    ToolTab *selected = m_tabs[indexOf(m_selectedTool)];
    // Read before the focus policies change, to know whether any tab held the focus.
    const bool tabFocused = qobject_cast<ToolTab *>(window()->focusWidget()) != nullptr;
    for (const Tool tool : allTools) {
        ToolTab *tab = m_tabs[indexOf(tool)];
        tab->setChecked(tab == selected);
        tab->setFocusPolicy(tab == selected ? Qt::TabFocus : Qt::NoFocus);
    }
    // Focus moves only if a tab already had it, so choosing a tool by a hand-off or another
    // control leaves the focus where it was.
    if (tabFocused && window()->focusWidget() != selected)
        selected->setFocus(Qt::OtherFocusReason);
    // The wizard shows only on the copy tool; the settings link shows on copy and Copy Files and
    // points to the matching pane, with the tooltip doubling as its accessible name.
    m_wizardButton->setVisible(m_selectedTool == Tool::copy);
    const bool files = m_selectedTool == Tool::files;
    m_settingsLink->setVisible(m_selectedTool == Tool::copy || files);
    m_settingsLink->setPane(files ? AppState::SettingsPane::copyFiles
                                  : AppState::SettingsPane::memoryCard);
    const QString help =
        files ? QStringLiteral("Copy Files settings") : QStringLiteral("Card copy settings");
    m_settingsLink->setToolTip(help);
    m_settingsLink->setAccessibleName(help);
}

void ContentView::setShowNewTask(bool show)
{
    // An unchanged value returns here, so sheets sync and the signal fires only on a real change.
    if (m_showNewTask == show)
        return;
    m_showNewTask = show;
    syncSheets();
    Q_EMIT showNewTaskChanged(show);
}

void ContentView::showRunningCount()
{
    const int running = m_state.activeTaskCount();
    // Hidden at zero; the text is still refreshed, so it is current when the chip next appears.
    m_runningChip->setVisible(running >= 1);
    m_runningChip->setText(QString::number(running) + QStringLiteral(" running"));
}

void ContentView::dropGoneCards()
{
    // The ids of every current task, file transfers included; refreshCards removes those cards
    // itself.
    QSet<QUuid> listed;
    for (const auto &task : m_state.tasks())
        listed.insert(task->id());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // The card may be the one whose button removed its task: it goes once that click is done,
        // and before its task does.
        if (TaskCardView *card = it->data()) {
            card->hide();
            m_cardColumn->removeWidget(card);
            card->deleteLater();
        }
        it = m_cards.erase(it);
    }
    // Only switches to the empty state here; switching back to the list is left to refreshCards.
    if (m_cards.isEmpty())
        m_copyStack->setCurrentIndex(0);
}

void ContentView::scheduleCardRefresh()
{
    // Several changes in one turn of the event loop rebuild the list once.
    if (m_cardRefreshQueued)
        return;
    m_cardRefreshQueued = true;
    // Queued with this view as context, so the refresh runs on a later turn and never after the
    // view is destroyed.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before refreshing, so a task change during the refresh queues another one.
        m_cardRefreshQueued = false;
        refreshCards();
    }, Qt::QueuedConnection);
}

void ContentView::refreshCards()
{
    dropGoneCards();
    int row = 0;
    for (const auto &task : m_state.tasks()) {
        // File-transfer tasks get no card here; one made earlier under the same id is taken out of
        // the map and deleted.
        if (task->isFileTransfer) {
            if (auto card = m_cards.take(task->id()); card) {
                m_cardColumn->removeWidget(card);
                card->deleteLater();
            }
            continue;
        }
        // operator[] inserts a null pointer for a new id, which the next line fills with a card
        // parented to the column.
        QPointer<TaskCardView> &card = m_cards[task->id()];
        if (!card)
            card = new TaskCardView(*task, m_state, m_settings, m_cardScroll->widget());
        // Only cards out of place move: with tasks A, B, C and column B, A, C, A moves from index
        // 1 to 0 and the rest then match; rows only count cards, so the stretch stays below them.
        if (m_cardColumn->indexOf(card) != row) {
            m_cardColumn->removeWidget(card);
            m_cardColumn->insertWidget(row, card);
        }
        // A child added to a column that is already shown stays hidden until shown.
        card->show();
        ++row;
    }
    // row counts placed cards, so a task list of only file transfers shows the empty state.
    m_copyStack->setCurrentIndex(row == 0 ? 0 : 1);
}

void ContentView::syncSheet(QPointer<QDialog> &sheet, bool wanted,
                            const std::function<QDialog *()> &make,
                            const std::function<void()> &closed)
{
    // A sheet is made only while the view is visible and none is open; a request made earlier
    // waits for showEvent's syncSheets.
    if (wanted && !sheet && isVisible()) {
        sheet = make();
        sheet->setWindowModality(Qt::WindowModal);
        // The sheet deletes itself once closed and the QPointer then reads null, so a later
        // request makes a fresh one.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // On finish, the flag that asked for the sheet is reset, so closing it from its own
        // buttons keeps the state in step.
        connect(sheet, &QDialog::finished, this, closed);
        sheet->open();
    } else if (!wanted && sheet) {
        sheet->close();
    }
}

void ContentView::syncSheets()
{
    syncSheet(
        m_wizardSheet, m_state.showSetupWizard(),
        [this] { return new SetupWizardView(m_state, m_settings, this); },
        [this] { m_state.setShowSetupWizard(false); });
    syncSheet(
        m_newTaskSheet, m_showNewTask,
        [this] { return new NewTaskSheet(m_state, m_settings, this); },
        [this] { setShowNewTask(false); });
    syncSheet(
        m_historySheet, m_state.showHistory(),
        [this] { return new HistoryView(m_state, m_settings, this); },
        [this] { m_state.setShowHistory(false); });
}

bool ContentView::openURL(const QString &text)
{
    const HandOffUrl::Parsed parsed = HandOffUrl::parse(text);
    // parse yields a variant; anything other than a HandOffUrl returns false with the tool and
    // state unchanged.
    const auto *handOff = std::get_if<HandOffUrl>(&parsed);
    if (!handOff)
        return false;
    // Copy Files is selected, its page made if new, before the hand-off writes to the state.
    setSelectedTool(Tool::files);
    handOff->applyTo(m_state);
    return true;
}

void ContentView::promptFinderExtension()
{
    m_menuPrompt->consider();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window brought back from the task bar has not newly appeared.
    if (event->spontaneous())
        return;
    // The window opens on the selected tool, without a focus ring until the keyboard moves.
    if (!window()->focusWidget())
        m_tabs[indexOf(m_selectedTool)]->setFocus(Qt::OtherFocusReason);
    promptFinderExtension();
    syncSheets();
}

void ContentView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Clipping to the damaged region lets the full-rect fill, tile and gradient touch only what
    // needs repainting.
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), theme::windowBackground());
    painter.drawTiledPixmap(rect(), paperTile(painter.device()->devicePixelRatioF()));
    // The gradient's own alphas are scaled by 0.55: the top stop's 0.10 accent lands at 0.055 over
    // the paper.
    painter.setOpacity(0.55);
    painter.fillRect(rect(), theme::backdropGradient(QRectF(rect())));
}
