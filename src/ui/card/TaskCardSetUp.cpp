// The set-up content and the progress strip beneath it.

#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/SafelightProgressBar.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/card/TaskCardSections.h"
#include "ui/card/TaskCardView.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace sk = settingkeys;

namespace taskcard {

namespace {

// Set-up block captions are 9 pt bold, in the muted colour at 70% opacity and spaced 1.2 apart.
CardLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new CardLabel(9, QFont::Bold, theme::withOpacity(theme::mutedColor(), 0.7), parent);
    label->setLetterSpacing(1.2);
    label->display(text);
    return label;
}

// This bare horizontal layout has no margins, for nesting inside the blocks without adding extra
// inset.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Every section keeps references to its card and to the card's task, so the card has to outlive
// the sections it builds.
Section::Section(TaskCardView &card, QWidget *parent)
    : QWidget(parent), m_card(card), m_task(card.task())
{
}

// The bar sits on top. Below it, the chips take their natural width, and the detail takes the
// remaining space, right-aligned and elided in the middle when too long.
ProgressStrip::ProgressStrip(QWidget *parent)
    : QWidget(parent), m_bar(new SafelightProgressBar(this)), m_chips(new ChipRow(false, this)),
      m_detail(new CardLabel(11, QFont::Normal, theme::mutedColor(), this))
{
    setObjectName(QStringLiteral("progressStrip"));
    m_detail->setObjectName(QStringLiteral("stripDetail"));
    m_detail->setElideMiddle(true);
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_bar);
    auto *line = row(8);
    line->addWidget(m_chips);
    line->addWidget(m_detail, 1);
    column->addLayout(line);
}

// The chip list is rebuilt from scratch on each call. It holds the phase chip if the phase has
// one, then always a done/total count, then optional chips. For example, 12 of 40 files copied
// with 3 skipped gives "12/40" and "3 already there".
void ProgressStrip::refresh(const CopyTaskController &task)
{
    // The bar receives the task's progress passed through clampedFraction.
    m_bar->setFraction(clampedFraction(task.progress()));
    QList<ChipRow::Entry> entries;
    if (const auto chip = phaseChip(task.phase(), task.isFileTransfer))
        entries.append({{chip->icon, chip->text}, chip->tint, {}});
    entries.append({{symbol("doc.on.doc"), QStringLiteral("%1/%2")
                                               .arg(task.completedCount())
                                               .arg(task.files().size())},
                    theme::mutedColor(),
                    {}});
    // The skipped chip appears only when at least one file was skipped.
    if (task.skippedCount() >= 1)
        entries.append({{symbol("forward.fill"),
                         QString::number(task.skippedCount()) + QStringLiteral(" already there")},
                        theme::mutedColor(),
                        {}});
    // Speed, and time left when the task can estimate it, are added only while the phase kind is
    // scanning.
    if (task.phase().kind() == TaskPhase::Kind::scanning) {
        entries.append({{symbol("speedometer"), formatSpeed(task.bytesPerSecond())},
                        theme::mutedColor(),
                        {}});
        if (const auto eta = task.etaSeconds())
            entries.append({{symbol("clock"), formatTimeLeft(*eta)}, theme::mutedColor(), {}});
    }
    // The failed chip uses the accent colour. Its third value is the names of the failed files
    // joined one per line.
    if (!task.failedFiles().isEmpty())
        entries.append({{symbol("exclamationmark.triangle.fill"),
                         QString::number(task.failedFiles().size()) + QStringLiteral(" failed")},
                        theme::accentColor(),
                        task.failedFiles().join(QLatin1Char('\n'))});
    m_chips->setEntries(entries);
    // An empty status detail hides the label, so it takes no room in the line.
    m_detail->setVisible(!task.statusDetail().isEmpty());
    m_detail->display(task.statusDetail());
}

// Clicking opens the preset menu just below the button's bottom-left corner, mapped to global
// screen coordinates.
PresetMenuButton::PresetMenuButton(QWidget *parent) : QAbstractButton(parent), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("presetMenu"));
    setToolTip(QStringLiteral("Apply a settings preset to this copy"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(theme::systemFont(10, QFont::DemiBold));
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
}

// Setting the same text again does nothing. A new text changes the button's width, so geometry is
// updated as well as repainting.
void PresetMenuButton::setLabel(const QString &text)
{
    if (this->text() == text)
        return;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize PresetMenuButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The width is a sum of 7 px of padding, an 8 px slider icon, a 3 px gap, the text, a 3 px
    // gap, a 7 px chevron and 7 px of padding, which matches where paintEvent places each part.
    // For example, text 60 px wide gives 95 px.
    const qreal width = 7 + 8 + 3 + metrics.horizontalAdvance(text()) + 3 + 7 + 7;
    return QSize(qCeil(width), qCeil(metrics.height() + 6));
}

void PresetMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button, as during an active copy, draws at 0.45 opacity.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF bounds(rect());
    painter.fillPath(theme::capsule(bounds), theme::withOpacity(theme::accentColor(), 0.12));
    const QColor tint = theme::accentColor();
    // The x position walks left to right through the same offsets that sizeHint adds up.
    qreal x = 7;
    const qreal mid = bounds.center().y();
    symbols::paint(painter, QRectF(x, mid - 4, 8, 8), symbol("slider.horizontal.3"), tint);
    x += 8 + 3;
    painter.setPen(tint);
    painter.setFont(font());
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // The text rectangle is given one spare pixel beyond the measured advance.
    painter.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignVCenter, text());
    x += textWidth + 3;
    symbols::paint(painter, QRectF(x, mid - 3.5, 7, 7), symbol("chevron.down"), tint);
}

// Each of the four blocks is its own widget, so placeBlocks can move them between the side-by-side
// and stacked grid positions. The progress strip sits under the grid.
SetUpSection::SetUpSection(TaskCardView &card, QWidget *parent) : Section(card, parent)
{
    setObjectName(QStringLiteral("setUp"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);
    // Source, arrow, destination and buttons side by side; where the card is too narrow for
    // that, the destination block goes under the source (placeBlocks).
    m_blocks = new QGridLayout;
    m_blocks->setContentsMargins(0, 0, 0, 0);
    m_blocks->setHorizontalSpacing(14);
    m_blocks->setVerticalSpacing(12);
    outer->addLayout(m_blocks);

    // The source column.
    auto *source = new QVBoxLayout;
    source->setSpacing(6);
    source->addWidget(heading(QStringLiteral("SOURCE"), this));
    m_chooseSource = new AccentButtonStyle(QStringLiteral("Choose card or folder\u2026"), false, this);
    m_chooseSource->setObjectName(QStringLiteral("chooseSource"));
    m_chooseSource->setSymbolName(symbol("sdcard"));
    connect(m_chooseSource, &QAbstractButton::clicked, this, [this] { m_card.chooseSource(); });
    source->addWidget(m_chooseSource, 0, Qt::AlignLeft);
    m_sourceRow = new QWidget(this);
    auto *sourceLine = row(8);
    m_sourceRow->setLayout(sourceLine);
    m_sourceSymbol = new SymbolView(symbol("folder.fill"), 18, theme::accentColor(), m_sourceRow);
    sourceLine->addWidget(m_sourceSymbol, 0, Qt::AlignTop);
    auto *sourceText = new QVBoxLayout;
    sourceText->setSpacing(2);
    m_sourceName = new CardLabel(14, QFont::DemiBold, theme::primaryLabel(), m_sourceRow);
    m_sourceName->setObjectName(QStringLiteral("sourceName"));
    m_sourceName->setElideMiddle(true);
    m_sourceDetail = new CardLabel(11, QFont::Normal, theme::mutedColor(), m_sourceRow);
    m_sourceDetail->setObjectName(QStringLiteral("sourceDetail"));
    m_capture = new CardLabel(10.5, QFont::Normal, theme::mutedColor(), m_sourceRow);
    m_capture->setObjectName(QStringLiteral("captureText"));
    m_capture->setBreaksAfter(QStringLiteral(" \u2013"));
    sourceText->addWidget(m_sourceName);
    sourceText->addWidget(m_sourceDetail);
    sourceText->addWidget(m_capture);
    sourceLine->addLayout(sourceText, 1);
    source->addWidget(m_sourceRow);
    source->addStretch(1);
    m_sourceBox = new QWidget(this);
    m_sourceBox->setLayout(source);
    source->setContentsMargins(0, 0, 0, 0);
    // Together with the other blocks' minimums, this 170 px floor feeds into besideWidth and
    // stackedWidth.
    m_sourceBox->setMinimumWidth(170);

    auto *arrow = new SymbolView(symbol("arrow.right"), 15, theme::accentColor(), this);
    m_arrowBox = new QWidget(this);
    auto *arrowBox = new QVBoxLayout(m_arrowBox);
    arrowBox->setContentsMargins(0, 22, 0, 0);
    arrowBox->addWidget(arrow);
    arrowBox->addStretch(1);

    // The destination column.
    auto *destination = new QVBoxLayout;
    destination->setSpacing(6);
    auto *headingRow = row(8);
    headingRow->addWidget(heading(QStringLiteral("DESTINATION"), this));
    m_presets = new PresetMenuButton(this);
    headingRow->addWidget(m_presets);
    headingRow->addStretch(1);
    destination->addLayout(headingRow);

    auto *targetRow = row(8);
    m_destination = new AccentButtonStyle(QString(), false, this);
    m_destination->setObjectName(QStringLiteral("chooseDestination"));
    m_destination->setFont(theme::systemFont(12, QFont::Medium));
    m_destination->setSymbolName(symbol("externaldrive.fill"));
    connect(m_destination, &QAbstractButton::clicked, this, [this] { m_card.chooseDestination(); });
    targetRow->addWidget(m_destination, 0, Qt::AlignVCenter);
    targetRow->addWidget(new SymbolView(symbol("chevron.right"), 9, theme::mutedColor(), this), 0,
                         Qt::AlignVCenter);

    m_folderField = new QLineEdit(this);
    m_folderField->setObjectName(QStringLiteral("folderName"));
    m_folderField->setAccessibleName(QStringLiteral("Shoot folder name"));
    m_folderField->setPlaceholderText(QStringLiteral("New folder name"));
    m_folderField->setFont(theme::systemFont(13, QFont::Medium));
    m_folderField->setMinimumWidth(140);
    // The field is wrapped in chrome whose row holds the pencil before the field and, after it,
    // the spinner or the suggest button. refresh() shows only one of the two at a time.
    m_folderChrome = ObviousTextFieldStyle::apply(m_folderField, this);
    auto *fieldRow = static_cast<QHBoxLayout *>(m_folderChrome->layout());
    fieldRow->setSpacing(6);
    m_pencil = new SymbolView(symbol("pencil"), 10, theme::mutedColor(), m_folderChrome);
    fieldRow->insertWidget(0, m_pencil, 0, Qt::AlignVCenter);
    m_suggesting = new Spinner(14, m_folderChrome);
    fieldRow->addWidget(m_suggesting, 0, Qt::AlignVCenter);
    m_suggest = new QToolButton(m_folderChrome);
    m_suggest->setObjectName(QStringLiteral("suggestName"));
    m_suggest->setAutoRaise(true);
    m_suggest->setAccessibleName(QStringLiteral("Suggest a name"));
    m_suggest->setToolTip(QStringLiteral("Suggest a name from your calendar"));
    m_suggest->setIcon(symbols::icon(symbol("sparkles"), theme::accentColor()));
    m_suggest->setIconSize(QSize(14, 14));
    m_suggest->setCursor(Qt::PointingHandCursor);
    m_suggest->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    fieldRow->addWidget(m_suggest, 0, Qt::AlignVCenter);
    connect(m_suggest, &QToolButton::clicked, this, [this] { m_card.suggestName(); });
    // The card writing the task's own name back into the field is no edit of the user's.
    connect(m_folderField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_task.folderName())
            m_card.editFolderName(text);
    });
    connect(m_folderChrome, &ObviousFieldChrome::isFocusedChanged, this,
            [this](bool focused) { m_pencil->setTint(focused ? theme::accentColor() : theme::mutedColor()); });
    targetRow->addWidget(m_folderChrome, 1);
    destination->addLayout(targetRow);

    m_namedByRow = new QWidget(this);
    auto *namedBy = row(4);
    m_namedByRow->setLayout(namedBy);
    const QColor namedTint = theme::withOpacity(theme::accentColor(), 0.8);
    namedBy->addWidget(new SymbolView(symbol("sparkles"), 9, namedTint, m_namedByRow));
    m_namedBy = new CardLabel(10, QFont::Normal, namedTint, m_namedByRow);
    m_namedBy->setObjectName(QStringLiteral("namedBy"));
    namedBy->addWidget(m_namedBy);
    namedBy->addStretch(1);
    destination->addWidget(m_namedByRow);
    destination->addStretch(1);
    destination->setContentsMargins(0, 0, 0, 0);
    m_destinationBox = new QWidget(this);
    m_destinationBox->setLayout(destination);

    // The buttons.
    auto *buttons = row(8);
    m_mainButton = new AccentButtonStyle(QString(), false, this);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    // The same button starts the task when it is Copy or Retry and cancels it while the phase is
    // active.
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        if (m_task.phase().isActive())
            m_task.cancel();
        else
            m_task.start();
    });
    buttons->addWidget(m_mainButton);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("removeTask"));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(QStringLiteral("Remove task"));
    m_close->setToolTip(QStringLiteral("Remove task"));
    m_close->setIcon(symbols::icon(symbol("xmark"), theme::mutedColor()));
    m_close->setIconSize(QSize(11, 11));
    m_close->setFixedSize(25, 25);
    m_close->setCursor(Qt::PointingHandCursor);
    // The background is the primary label colour at alpha 15 of 255. A 12 px radius on a 25 px
    // square makes it a near circle.
    m_close->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 12px; background: rgba(%1, %2, %3, 15); }")
                               .arg(theme::primaryLabel().red())
                               .arg(theme::primaryLabel().green())
                               .arg(theme::primaryLabel().blue()));
    connect(m_close, &QToolButton::clicked, this, [this] { m_card.closeCard(); });
    buttons->addWidget(m_close);
    m_buttonBox = new QWidget(this);
    auto *buttonBox = new QVBoxLayout(m_buttonBox);
    buttonBox->setContentsMargins(0, 0, 0, 0);
    buttonBox->addStretch(1);
    buttonBox->addLayout(buttons);
    buttonBox->addStretch(1);
    // The blocks start side by side. The first resizeEvent or refresh() stacks them if the card
    // turns out to be too narrow.
    placeBlocks(false);

    m_strip = new ProgressStrip(this);
    outer->addWidget(m_strip);

    // The menu is rebuilt each time it is about to open, so the preset names and the checkmark
    // always reflect the settings at that moment.
    connect(m_presets->menu(), &QMenu::aboutToShow, this, &SetUpSection::rebuildPresetMenu);
}

// Four columns have three gaps between them. For example, minimum widths of 170, 20, 300 and 120
// with 14 px spacing give 610 + 42 = 652.
int SetUpSection::besideWidth() const
{
    return m_sourceBox->minimumSizeHint().width() + m_arrowBox->minimumSizeHint().width() +
           m_destinationBox->minimumSizeHint().width() + m_buttonBox->minimumSizeHint().width() +
           3 * m_blocks->horizontalSpacing();
}

// The stacked width is the wider of two rows: the first row (source, a gap, then buttons) and the
// destination alone. With the numbers above, that is max(170 + 14 + 120, 300) = 304.
int SetUpSection::stackedWidth() const
{
    return std::max(m_sourceBox->minimumSizeHint().width() + m_blocks->horizontalSpacing() +
                        m_buttonBox->minimumSizeHint().width(),
                    m_destinationBox->minimumSizeHint().width());
}

// All four blocks are taken out and the column stretches are reset first, so that no position or
// stretch from the other arrangement is left behind.
void SetUpSection::placeBlocks(bool stacked)
{
    m_stacked = stacked;
    for (QWidget *block : {m_sourceBox, m_arrowBox, m_destinationBox, m_buttonBox})
        m_blocks->removeWidget(block);
    for (int column = 0; column < 4; ++column)
        m_blocks->setColumnStretch(column, 0);
    if (stacked) {
        // SOURCE with the buttons at its right, then DESTINATION across the whole card.
        m_blocks->addWidget(m_sourceBox, 0, 0, Qt::AlignTop);
        m_blocks->addWidget(m_buttonBox, 0, 1, Qt::AlignTop);
        // In the stacked arrangement, the destination spans both columns of the second row.
        m_blocks->addWidget(m_destinationBox, 1, 0, 1, 2);
        m_blocks->setColumnStretch(0, 1);
        // A widget removed from a layout stays a visible child of the section, so the arrow has to
        // be hidden explicitly or it would remain where it last was.
        m_arrowBox->hide();
    } else {
        m_blocks->addWidget(m_sourceBox, 0, 0, Qt::AlignTop);
        m_blocks->addWidget(m_arrowBox, 0, 1);
        m_blocks->addWidget(m_destinationBox, 0, 2);
        m_blocks->addWidget(m_buttonBox, 0, 3);
        m_blocks->setColumnStretch(2, 1);
        m_arrowBox->show();
    }
    // The section may be as narrow as the stacked blocks; it stacks them below their width side
    // by side (resizeEvent), so a card never reaches past the window's edge.
    setMinimumWidth(stackedWidth());
}

void SetUpSection::resizeEvent(QResizeEvent *event)
{
    Section::resizeEvent(event);
    // For example, a 600 px section with a 652 px beside width stacks. The blocks are re-placed
    // only when the arrangement actually changes.
    const bool stacked = width() < besideWidth();
    if (stacked != m_stacked)
        placeBlocks(stacked);
}

// The menu gets one checkable action per stored preset. An action is checked when its name equals
// the active preset's name.
void SetUpSection::rebuildPresetMenu()
{
    QMenu *menu = m_presets->menu();
    menu->clear();
    const auto active = m_card.settings().get(sk::activePresetName);
    for (const SettingsPreset &preset : m_card.settings().get(sk::presets)) {
        QAction *action = menu->addAction(preset.name);
        action->setData(preset.id);
        action->setCheckable(true);
        action->setChecked(active && *active == preset.name);
        // Only the id is captured. When the action is triggered, the preset is looked up again in
        // the current settings and the one with that id is applied; if none matches any more,
        // nothing happens.
        connect(action, &QAction::triggered, this, [this, id = preset.id] {
            for (const SettingsPreset &p : m_card.settings().get(sk::presets))
                if (p.id == id)
                    return m_card.applyPreset(p);
        });
    }
}

void SetUpSection::refresh()
{
    const CopyTaskController &task = m_task;
    const TaskPhase &phase = task.phase();
    const bool active = phase.isActive();
    const AppSettings &settings = m_card.settings();

    // Source.
    const bool hasSource = task.sourceURL().has_value();
    // Either the "Choose card or folder…" button or the source row shows, never both.
    m_chooseSource->setVisible(!hasSource);
    m_sourceRow->setVisible(hasSource);
    if (hasSource) {
        m_sourceSymbol->setSymbol(task.isCardSource() ? symbol("sdcard.fill") : symbol("folder.fill"));
        m_sourceName->display(lastComponent(task.sourceURL()));
        // While the phase kind is scanning, the detail reads "Scanning…" instead of the file count
        // and total size.
        m_sourceDetail->display(phase.kind() == TaskPhase::Kind::scanning
                                    ? QStringLiteral("Scanning\u2026")
                                    : filesText(task.files().size(), totalSize(task.files())));
        const auto capture = captureText(task.captureWindow(), settings.timeShiftSeconds());
        // The capture line is hidden when captureText gives no value.
        m_capture->setVisible(capture.has_value());
        m_capture->display(capture.value_or(QString()));
    }

    // Destination.
    const bool hasPresets = !settings.get(sk::presets).isEmpty();
    // The preset button is hidden when no presets exist and disabled while the task is active.
    // Without an active preset, it reads "Choose preset".
    m_presets->setVisible(hasPresets);
    m_presets->setEnabled(!active);
    m_presets->setLabel(settings.get(sk::activePresetName).value_or(QStringLiteral("Choose preset")));
    const auto base = task.destinationBase();
    m_destination->setText(base ? lastComponent(base) : QStringLiteral("Choose\u2026"));
    // Named for what it picks; the folder's name is what it shows once one is chosen.
    m_destination->setAccessibleName(base ? QStringLiteral("Destination: ") + m_destination->text()
                                          : QStringLiteral("Choose the base destination folder"));
    m_destination->setToolTip(base ? QDir::cleanPath(base->toLocalFile())
                                   : QStringLiteral("Choose the base destination folder"));
    // The text is written only when it differs. QLineEdit::setText moves the cursor to the end, so
    // rewriting the same text would disturb the user while typing.
    if (m_folderField->text() != task.folderName())
        m_folderField->setText(task.folderName());
    m_folderField->setEnabled(!active);
    m_suggesting->setVisible(task.isSuggesting());
    m_suggest->setVisible(!task.isSuggesting());
    // Suggesting a name needs the task's capture window and is not offered during an active copy.
    m_suggest->setEnabled(task.captureWindow().has_value() && !active);
    m_namedByRow->setVisible(task.suggestionOrigin().has_value());
    m_namedBy->display(QStringLiteral("Named by ") + task.suggestionOrigin().value_or(QString()));

    // Buttons.
    using Kind = TaskPhase::Kind;
    // The main button is hidden when the phase is idle. A phase that is neither active, ready nor
    // stopped leaves the button's previous text and state as they were.
    m_mainButton->setVisible(phase.kind() != Kind::idle);
    if (active) {
        m_mainButton->setText(QStringLiteral("Cancel"));
        m_mainButton->setSymbolName(symbol("stop.fill"));
        m_mainButton->setProminent(false);
        m_mainButton->setEnabled(true);
    } else if (phase.kind() == Kind::ready) {
        m_mainButton->setText(QStringLiteral("Copy"));
        m_mainButton->setSymbolName(symbol("play.fill"));
        m_mainButton->setProminent(true);
        // Copy stays disabled until the task has a folder URL.
        m_mainButton->setEnabled(task.folderURL().has_value());
    } else if (isStopped(phase)) {
        m_mainButton->setText(QStringLiteral("Retry"));
        m_mainButton->setSymbolName(symbol("arrow.clockwise"));
        m_mainButton->setProminent(true);
        m_mainButton->setEnabled(true);
    }
    m_mainButton->setAccessibleName(m_mainButton->text());
    m_close->setVisible(!active);

    m_strip->setVisible(setUpShowsStrip(phase));
    // isVisibleTo(this) checks the strip against the section rather than the screen, so the strip
    // stays current even while the section itself is not shown.
    if (m_strip->isVisibleTo(this))
        m_strip->refresh(task);

    // New texts change the widths the blocks need.
    if (minimumWidth() != stackedWidth())
        setMinimumWidth(stackedWidth());
    // While the section is hidden, the arrangement is left as it is.
    if (const bool stacked = width() < besideWidth(); isVisible() && stacked != m_stacked)
        placeBlocks(stacked);
}

} // namespace taskcard
