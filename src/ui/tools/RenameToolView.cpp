/*
 * Drives the rename and re-time page: a scrolling column of cards for the folder, where the files
 * go, the name pattern with its token chips, the date shift, a live preview and the start button
 * with its result. The chosen folder, destination, file list, result and run id live in members,
 * and every control edit, listing and runner signal funnels into refresh(), which rewrites each
 * label, button and visibility from that state. The folder is listed on a worker pool and only the
 * newest listing is kept. startRename hands a RenameRequest to the shared RenameRunner and keeps
 * the run id it returns, so that only that run's finished signal shows a result, after which the
 * folder is listed again.
 */
#include "ui/tools/RenameToolView.h"

#include "app/RenameRunner.h"
#include "platform/ThreadPriority.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/tools/ToolPage.h"
#include "ui/tools/ToolWidgets.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

using toolpage::textLabel;

// Writes the WindowText palette role, so the label keeps its font and only its colour follows the
// state, as the shift note and the result text do.
void setColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A stepper whose value reads "+0", "+5", "-3".
class SignedSpinBox : public QSpinBox {
public:
    // The range is symmetric around zero; a limit of 23 gives -23 to +23, so a shift can go back
    // as well as forward.
    SignedSpinBox(int limit, QWidget *parent) : QSpinBox(parent)
    {
        setRange(-limit, limit);
        setSingleStep(1);
        setAlignment(Qt::AlignRight);
        setFont(theme::systemFont(12, QFont::Normal, theme::FontDesign::Monospaced));
    }

protected:
    // Non-negative values get an explicit plus sign and QString::number supplies the minus: 5
    // gives "+5", 0 gives "+0", -3 gives "-3".
    QString textFromValue(int value) const override
    {
        return value >= 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
    }
    // Drops the plus sign before parsing, so "+5" reads back as 5; text that toInt cannot parse
    // gives 0.
    int valueFromText(const QString &text) const override
    {
        QString plain = text;
        plain.remove(u'+');
        return plain.toInt();
    }
    // Every text is accepted while it is typed; valueFromText alone decides the number the box
    // ends up holding.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
};

// One chip of the pattern card: the text it appends to the pattern and the short hint shown under
// it.
struct Token {
    const char *token;
    const char *description;
};

// The order here sets the chip grid, three to a row, so these nine entries make three rows.
constexpr Token kTokens[] = {
    {"{orig}", "original name"},
    {"{#}", "1, 2, 3…"},
    {"{##}", "01, 02…"},
    {"{###}", "001, 002…"},
    {"{####}", "0001, 0002…"},
    {"{date}", "file date"},
    {"{date:yyyyMMdd}", "20260713"},
    {"{date:dd.MM.yy}", "13.07.26"},
    {"{today}", "date today"},
};

} // namespace

// The state and settings are not used; the page works through the shared runner.
RenameToolView::RenameToolView(AppState &, AppSettings &, QWidget *parent)
    : RenameToolView(RenameRunner::shared(), parent)
{
}

// build() has to run before the connections and refresh(), since refresh() writes into the widgets
// that build() creates.
RenameToolView::RenameToolView(RenameRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner)
{
    setWindowTitle(tr("Rename"));
    build();
    connect(&m_runner, &RenameRunner::workingChanged, this, &RenameToolView::refresh);
    // The runner is shared, so finished also fires for runs started elsewhere; only the run whose
    // id this page holds in m_run is shown.
    connect(&m_runner, &RenameRunner::finished, this,
            [this](quint64 run, const RenameOutcome &outcome) {
                if (m_run && *m_run == run)
                    showResult(outcome);
            });
    refresh();
}

// Makes a glass card with a small upper-cased, letter-spaced heading ("Folder" becomes "FOLDER")
// and hands its column back through `content`, so the caller adds its rows under the heading.
QWidget *RenameToolView::card(const QString &title, QVBoxLayout **content)
{
    auto *card = new GlassCard(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);
    auto *heading = textLabel(title.toUpper(), 9, QFont::Bold,
                              theme::withOpacity(theme::secondaryLabel(), 0.7), card);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    column->addWidget(heading);
    *content = column;
    return card;
}

void RenameToolView::build()
{
    // The helper returns the scroll area, the widget inside it and the column every card is added
    // to.
    const auto [scroll, content, column] = toolpage::scrollingColumn(this);
    scroll->setWidget(content);

    auto *intro = textLabel(
        tr("Rename or re-time the files in any folder — in place, or copied somewhere new."), 13,
        QFont::Normal, theme::secondaryLabel(), content);
    intro->setWordWrap(true);
    column->addWidget(intro);

    // Folder.
    QVBoxLayout *box = nullptr;
    // `box` is reused: each card() call points it at the newest card's column, and the following
    // lines fill that card.
    column->addWidget(card(tr("Folder"), &box));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new SymbolView(symbol("folder.fill"), 16, theme::accentColor(), content));
    m_sourceText = new ElidedLabel(QString(), content);
    m_sourceText->setObjectName(QStringLiteral("sourceText"));
    m_sourceText->setFont(theme::systemFont(12.5, QFont::Medium));
    folderRow->addWidget(m_sourceText, 1);
    m_fileCount = textLabel(QString(), 11, QFont::Normal, theme::secondaryLabel(), content);
    m_fileCount->setObjectName(QStringLiteral("fileCount"));
    folderRow->addWidget(m_fileCount);
    m_sourceButton = new AccentButtonStyle(tr("Choose…"), true, content);
    m_sourceButton->setObjectName(QStringLiteral("sourceButton"));
    connect(m_sourceButton, &AccentButtonStyle::clicked, this, &RenameToolView::chooseSource);
    folderRow->addWidget(m_sourceButton);
    box->addLayout(folderRow);

    // Where the files go.
    column->addWidget(card(tr("Where do the files go?"), &box));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // Each segment's id is int(Destination), which lets idClicked turn the id straight back into a
    // mode.
    m_modes = new QButtonGroup(this);
    const QList<std::pair<Destination, QString>> modes{
        {Destination::inPlace, tr("In place")}, {Destination::copy, tr("Copy to another folder")}};
    for (const auto &[mode, label] : modes) {
        auto *segment = new QPushButton(label, content);
        segment->setObjectName(mode == Destination::inPlace ? QStringLiteral("modeInPlace")
                                                            : QStringLiteral("modeCopy"));
        segment->setCheckable(true);
        // One of the two is chosen: a screen reader hears a radio button.
        a11y::setRole(segment, QAccessible::RadioButton);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFont(theme::systemFont(12, QFont::Medium));
        const bool first = mode == Destination::inPlace;
        const QColor accent = theme::accentColor();
        // The accent colour is spliced in as rgb values; the first segment rounds its left corners
        // and drops its right border, so the pair meets on a single line, and the second rounds
        // its right corners.
        segment->setStyleSheet(
            QStringLiteral("QPushButton { padding: 4px 14px; border: 1px solid rgba(%1,%2,%3,110);"
                           " background: transparent; color: palette(window-text);"
                           " border-top-%4-radius: 7px; border-bottom-%4-radius: 7px; %5 }"
                           "QPushButton:checked { background: rgb(%1,%2,%3); color: white; }")
                .arg(accent.red())
                .arg(accent.green())
                .arg(accent.blue())
                .arg(first ? QStringLiteral("left") : QStringLiteral("right"))
                .arg(first ? QStringLiteral("border-right: none;") : QString()));
        // The starting check comes from m_destinationMode, so the segments agree with the member
        // before any click.
        segment->setChecked(mode == m_destinationMode);
        m_modes->addButton(segment, int(mode));
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    connect(m_modes, &QButtonGroup::idClicked, this,
            [this](int id) { setDestinationMode(Destination(id)); });
    box->addLayout(segments);
    m_inPlaceNote = textLabel(tr("Files are renamed where they are — nothing moves."), 11,
                              QFont::Normal, theme::secondaryLabel(), content);
    box->addWidget(m_inPlaceNote);
    // Holds the destination row and its note; refresh() shows it only in copy mode, in place of
    // m_inPlaceNote.
    m_copyBox = new QWidget(content);
    auto *copyColumn = new QVBoxLayout(m_copyBox);
    copyColumn->setContentsMargins(0, 0, 0, 0);
    auto *destinationRow = new QHBoxLayout;
    destinationRow->addWidget(
        new SymbolView(symbol("folder.fill"), 16, theme::accentColor(), m_copyBox));
    m_destinationText = new ElidedLabel(QString(), m_copyBox);
    m_destinationText->setObjectName(QStringLiteral("destinationText"));
    m_destinationText->setFont(theme::systemFont(12.5, QFont::Medium));
    destinationRow->addWidget(m_destinationText, 1);
    m_destinationButton = new AccentButtonStyle(tr("Choose…"), true, m_copyBox);
    m_destinationButton->setObjectName(QStringLiteral("destinationButton"));
    connect(m_destinationButton, &AccentButtonStyle::clicked, this,
            &RenameToolView::chooseDestination);
    destinationRow->addWidget(m_destinationButton);
    copyColumn->addLayout(destinationRow);
    copyColumn->addWidget(textLabel(
        tr("The originals are left untouched — renamed copies are made in the new location."), 11,
        QFont::Normal, theme::secondaryLabel(), m_copyBox));
    box->addWidget(m_copyBox);

    // Pattern.
    column->addWidget(card(tr("Rename pattern"), &box));
    // Starts at "{orig}", which keeps every name; each keystroke goes through refresh() and
    // rebuilds the preview.
    m_pattern = new QLineEdit(QStringLiteral("{orig}"), content);
    m_pattern->setObjectName(QStringLiteral("patternField"));
    m_pattern->setAccessibleName(tr("Rename pattern"));
    m_pattern->setPlaceholderText(tr("e.g. Holiday {###} or {date:yyyyMMdd}_{orig}"));
    box->addWidget(ObviousTextFieldStyle::apply(m_pattern, content));
    connect(m_pattern, &QLineEdit::textChanged, this, &RenameToolView::refresh);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    // Each chip is a flat button carrying a layout with two labels, the token and its hint; index
    // / 3 and index % 3 place the fourth token at row 1, column 0.
    for (const Token &token : kTokens) {
        const QString text = QString::fromUtf8(token.token);
        auto *chip = new QPushButton(content);
        chip->setObjectName(QStringLiteral("token-") + text);
        chip->setAccessibleName(text);
        chip->setFlat(true);
        chip->setMinimumWidth(118);
        chip->setCursor(Qt::PointingHandCursor);
        auto *chipColumn = new QVBoxLayout(chip);
        chipColumn->setContentsMargins(8, 4, 8, 4);
        chipColumn->setSpacing(0);
        auto *tokenLabel = textLabel(text, 10.5, QFont::DemiBold, theme::primaryLabel(), chip,
                                     theme::FontDesign::Monospaced);
        tokenLabel->setAlignment(Qt::AlignCenter);
        auto *description = textLabel(QString::fromUtf8(token.description), 8.5, QFont::Normal,
                                      theme::secondaryLabel(), chip);
        description->setAlignment(Qt::AlignCenter);
        chipColumn->addWidget(tokenLabel);
        chipColumn->addWidget(description);
        chip->setMinimumHeight(38);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 19px; "
                                           "background: rgba(%1, %2, %3, 15); }")
                                .arg(theme::primaryLabel().red())
                                .arg(theme::primaryLabel().green())
                                .arg(theme::primaryLabel().blue()));
        // The token text is captured by value, so each chip appends its own token.
        connect(chip, &QPushButton::clicked, this, [this, text] { appendToken(text); });
        grid->addWidget(chip, index / 3, index % 3);
        ++index;
    }
    box->addLayout(grid);
    auto *patternNote = textLabel(tr("Leave as {orig} to keep names and only re-time. {date:…} "
                                     "accepts any date format; sequences count in name order."),
                                  11, QFont::Normal, theme::secondaryLabel(), content);
    patternNote->setWordWrap(true);
    box->addWidget(patternNote);

    // Re-time.
    column->addWidget(card(tr("Re-time (optional)"), &box));
    // Each entry pairs a label and a limit with the member the stepper is stored in: days up to
    // 365, hours up to 23, minutes up to 59.
    const QList<std::tuple<QString, int, QSpinBox **>> steppers{
        {tr("Days"), 365, &m_days}, {tr("Hours"), 23, &m_hours}, {tr("Minutes"), 59, &m_minutes}};
    for (const auto &[name, limit, field] : steppers) {
        auto *row = new QHBoxLayout;
        row->addWidget(textLabel(name, 12, QFont::Normal, theme::primaryLabel(), content));
        row->addStretch(1);
        auto *spin = new SignedSpinBox(limit, content);
        // The object name comes from the translated label, so "Days" gives "daysStepper".
        spin->setObjectName(name.toLower() + QStringLiteral("Stepper"));
        spin->setAccessibleName(name);
        spin->setFixedWidth(90);
        // A changed shift can enable the start button on its own and changes the shift note, so it
        // refreshes the page.
        connect(spin, &QSpinBox::valueChanged, this, &RenameToolView::refresh);
        row->addWidget(spin);
        *field = spin;
        box->addLayout(row);
    }
    m_shiftNote = textLabel(QString(), 11, QFont::Normal, theme::secondaryLabel(), content);
    m_shiftNote->setObjectName(QStringLiteral("shiftNote"));
    m_shiftNote->setWordWrap(true);
    box->addWidget(m_shiftNote);

    // Preview.
    m_previewCard = card(tr("Preview"), &box);
    m_previewCard->setObjectName(QStringLiteral("previewCard"));
    column->addWidget(m_previewCard);
    m_previewRows = new QVBoxLayout;
    m_previewRows->setSpacing(2);
    box->addLayout(m_previewRows);
    m_previewMore = textLabel(QString(), 10.5, QFont::Normal, theme::secondaryLabel(), content);
    m_previewMore->setObjectName(QStringLiteral("previewMore"));
    box->addWidget(m_previewMore);

    // Actions.
    auto *actions = new QHBoxLayout;
    // Created without text; refresh() gives it either the file count or "Working…".
    m_start = new AccentButtonStyle(QString(), true, content);
    m_start->setObjectName(QStringLiteral("startButton"));
    connect(m_start, &AccentButtonStyle::clicked, this, &RenameToolView::startRename);
    actions->addWidget(m_start, 0, Qt::AlignLeft | Qt::AlignTop);
    // Stays hidden until a run has produced m_resultText.
    m_result = new QWidget(content);
    m_result->setObjectName(QStringLiteral("result"));
    auto *resultColumn = new QVBoxLayout(m_result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(4);
    auto *resultRow = new QHBoxLayout;
    m_resultSymbol =
        new SymbolView(symbol("checkmark.seal.fill"), 14, theme::successColor(), m_result);
    resultRow->addWidget(m_resultSymbol);
    m_resultLabel = textLabel(QString(), 12, QFont::Normal, theme::successColor(), m_result);
    m_resultLabel->setObjectName(QStringLiteral("resultText"));
    resultRow->addWidget(m_resultLabel);
    auto *reveal = new AccentButtonStyle(tr("Open in File Manager"), false, m_result);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setSymbolName(symbol("magnifyingglass"));
    connect(reveal, &AccentButtonStyle::clicked, this, &RenameToolView::openInFileManager);
    resultRow->addWidget(reveal);
    resultRow->addStretch(1);
    resultColumn->addLayout(resultRow);
    m_failureLabel = textLabel(QString(), 11, QFont::Normal, theme::errorColor(), m_result);
    m_failureLabel->setObjectName(QStringLiteral("failureText"));
    m_failureLabel->setWordWrap(true);
    resultColumn->addWidget(m_failureLabel);
    actions->addWidget(m_result, 1);
    column->addLayout(actions);
    column->addStretch(1);
}

QString RenameToolView::pattern() const
{
    return m_pattern->text();
}

void RenameToolView::setPattern(const QString &pattern)
{
    m_pattern->setText(pattern);
}

RenameOffset RenameToolView::offset() const
{
    return {m_days->value(), m_hours->value(), m_minutes->value()};
}

// Each setValue sends valueChanged and so runs refresh(), up to three times per call.
void RenameToolView::setOffset(const RenameOffset &offset)
{
    m_days->setValue(offset.days);
    m_hours->setValue(offset.hours);
    m_minutes->setValue(offset.minutes);
}

bool RenameToolView::working() const
{
    return m_runner.isWorking();
}

// Checks the matching segment as well, so a mode set from code shows the same as one picked by a
// click.
void RenameToolView::setDestinationMode(Destination mode)
{
    m_destinationMode = mode;
    if (QAbstractButton *button = m_modes->button(int(mode)))
        button->setChecked(true);
    refresh();
}

// In place, a run needs a pattern that renames or a nonzero shift: "{orig}" with no shift cannot
// start. In copy mode a destination is enough, even with "{orig}" and no shift, since the copying
// is itself the work.
bool RenameToolView::canStart() const
{
    if (working() || m_files.isEmpty())
        return false;
    if (m_destinationMode == Destination::inPlace)
        return renamingIsActive() || offset().seconds() != 0;
    return m_copyDestination.has_value();
}

// The one place that turns state into widgets; it recomputes every text, visibility and enabled
// flag rather than patching a single one.
void RenameToolView::refresh()
{
    m_sourceText->setFullText(m_sourceURL ? abbreviatedPath(m_sourceURL->toLocalFile())
                                          : tr("Choose the folder to work on"));
    // Built by concatenation, so 12 files read "· 12 files"; the label is hidden while the list is
    // empty.
    m_fileCount->setText(QStringLiteral("· ") + QString::number(m_files.size()) + tr(" files"));
    m_fileCount->setVisible(!m_files.isEmpty());
    m_sourceButton->setText(m_sourceURL ? tr("Change…") : tr("Choose…"));
    m_sourceButton->setAccessibleName(m_sourceURL ? tr("Change the folder to rename")
                                                  : tr("Choose the folder to rename"));
    m_sourceButton->setProminent(!m_sourceURL);

    const bool copying = m_destinationMode == Destination::copy;
    m_inPlaceNote->setVisible(!copying);
    m_copyBox->setVisible(copying);
    m_destinationText->setFullText(m_copyDestination
                                       ? abbreviatedPath(m_copyDestination->toLocalFile())
                                       : tr("Choose where the renamed copies go"));
    m_destinationButton->setText(m_copyDestination ? tr("Change…") : tr("Choose…"));
    m_destinationButton->setAccessibleName(m_copyDestination
                                               ? tr("Change where the renamed copies go")
                                               : tr("Choose where the renamed copies go"));
    m_destinationButton->setProminent(!m_copyDestination);

    const RenameOffset shift = offset();
    // A zero shift shows what re-timing would do in grey, while a nonzero one states the shift in
    // orange.
    if (shift.seconds() == 0) {
        m_shiftNote->setText(tr("Shifts each file's dates — and the EXIF capture times inside "
                                "JPG/HEIC/TIFF/PNG."));
        setColour(m_shiftNote, theme::secondaryLabel());
    } else {
        m_shiftNote->setText(tr("Files will be re-timed by ") + shift.shortText() +
                             tr(". Applied to file dates and JPG/HEIC EXIF capture times."));
        setColour(m_shiftNote, theme::orange());
    }

    if (working()) {
        m_start->setText(tr("Working…"));
        m_start->setSymbolName(symbol("arrow.triangle.2.circlepath"));
    } else {
        m_start->setText(tr("Start ") + QString::number(m_files.size()) + tr(" files"));
        m_start->setSymbolName(symbol("play.fill"));
    }
    // Follows canStart(), which reads the runner, so workingChanged alone is enough to re-enable
    // the button when a run ends.
    m_start->setEnabled(canStart());

    m_result->setVisible(m_resultText.has_value());
    refreshPreview();
}

// With no files, or with a pattern that renames nothing (a pure re-time), the preview card is
// hidden and nothing is rebuilt.
void RenameToolView::refreshPreview()
{
    const bool shown = !m_files.isEmpty() && renamingIsActive();
    m_previewCard->setVisible(shown);
    if (!shown)
        return;
    // Rebuilt on every keystroke: six names, each reading one file's date.
    while (QLayoutItem *item = m_previewRows->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const QString text = pattern();
    const RenameOffset shift = offset();
    // Read once, so every row's "{today}" expands to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const int rows = int(std::min<qsizetype>(m_files.size(), previewRows));
    for (int i = 0; i < rows; ++i) {
        auto *row = new QWidget(m_previewCard);
        row->setObjectName(QStringLiteral("previewRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *oldName = new ElidedLabel(QFileInfo(m_files[i]).fileName(), row);
        oldName->setObjectName(QStringLiteral("oldName"));
        oldName->setFont(theme::systemFont(11, QFont::Normal, theme::FontDesign::Monospaced));
        QPalette secondary = oldName->palette();
        secondary.setColor(QPalette::WindowText, theme::secondaryLabel());
        oldName->setPalette(secondary);
        layout->addWidget(oldName);
        layout->addWidget(new SymbolView(symbol("arrow.right"), 9, theme::accentColor(), row));
        // The row index is passed as the file's position, which feeds the {#} sequences: the first
        // file is position 0.
        const QString expanded = RenameRun::expandRenameName(text, shift, m_files[i], i, now);
        // A name no file can have is shown as the reason the run will fail that file.
        const std::optional<QString> refused = RenameRun::refusedNameReason(expanded);
        auto *newName = new ElidedLabel(refused.value_or(expanded), row);
        newName->setObjectName(QStringLiteral("newName"));
        newName->setProperty("refused", refused.has_value());
        newName->setFont(theme::systemFont(11, QFont::Medium, theme::FontDesign::Monospaced));
        if (refused) {
            QPalette error = newName->palette();
            error.setColor(QPalette::WindowText, theme::errorColor());
            newName->setPalette(error);
        }
        layout->addWidget(newName, 1);
        m_previewRows->addWidget(row);
    }
    // With 10 files and previewRows at 6, the line reads "… and 4 more".
    m_previewMore->setVisible(m_files.size() > previewRows);
    m_previewMore->setText(tr("… and ") + QString::number(m_files.size() - previewRows) +
                           tr(" more"));
}

// Picking a folder clears the previous result and failures before the new listing starts.
void RenameToolView::setSource(const QUrl &folder)
{
    m_sourceURL = folder;
    m_resultText.reset();
    m_failures.clear();
    listFolder(folder.toLocalFile());
    refresh();
}

// Every call bumps m_listing, and the worker keeps its own copy of that number to compare when it
// finishes.
void RenameToolView::listFolder(const QString &folder)
{
    // A large tree takes a while to walk: the screen stays live and takes the newest listing.
    const quint64 listing = ++m_listing;
    QPointer<RenameToolView> self(this);
    // The folder walk runs on the shared work pool; the QPointer lets the finishing lambda notice
    // that the page has been destroyed.
    platform::workPool().start([self, listing, folder] {
        QStringList files = RenameRun::listFolderFiles(folder);
        // Queued to the application object, so the result is applied on the GUI thread, never on
        // the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listing, files = std::move(files)] {
                // A stale listing is dropped: choose folder A, then B, and A's walk finishes
                // holding 1 while m_listing is 2, so it is ignored.
                if (!self || self->m_listing != listing)
                    return;
                self->m_files = files;
                self->refresh();
                // listed is sent only after m_files and the widgets already show the new listing.
                Q_EMIT self->listed();
            },
            Qt::QueuedConnection);
    });
}

// The panel opens at the current folder when there is one; a cancel or an empty path leaves the
// source as it was.
void RenameToolView::chooseSource()
{
    Dialogs::FilePanel panel;
    panel.title = tr("Choose the folder whose files you want to rename or re-time");
    if (m_sourceURL)
        panel.directory = m_sourceURL->toLocalFile();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (path && !path->isEmpty())
            setSource(QUrl::fromLocalFile(*path));
    });
}

// Unlike the source, a new destination needs no listing: only the labels and the start button
// change.
void RenameToolView::chooseDestination()
{
    Dialogs::FilePanel panel;
    panel.title = tr("Choose where the renamed copies should go");
    if (m_copyDestination)
        panel.directory = m_copyDestination->toLocalFile();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        m_copyDestination = QUrl::fromLocalFile(*path);
        refresh();
    });
}

// Appends at the end of the text, not at the cursor; setText sends textChanged, so the preview
// updates.
void RenameToolView::appendToken(const QString &token)
{
    m_pattern->setText(m_pattern->text() + token);
}

// m_sourceURL is checked here as well because canStart() does not look at it; in copy mode
// canStart() has already required the destination read below.
void RenameToolView::startRename()
{
    if (!canStart() || !m_sourceURL)
        return;
    RenameRequest request;
    request.sourceFolder = m_sourceURL->toLocalFile();
    if (m_destinationMode == Destination::copy)
        request.copyFolder = m_copyDestination->toLocalFile();
    request.files = m_files;
    request.pattern = pattern();
    request.offset = offset();
    // The start time travels with the request, since the runner works with this request and not
    // with the page.
    request.started = QDateTime::currentDateTime();
    m_resultText.reset();
    m_failures.clear();
    // Keeps the id the runner gives back, which the finished handler matches before showing the
    // outcome.
    m_run = m_runner.start(request);
    refresh();
}

// The run id is cleared first; the copy flag and the folder to reveal follow the mode and
// destination chosen when the run ends.
void RenameToolView::showResult(const RenameOutcome &outcome)
{
    m_run.reset();
    m_resultCopied = m_destinationMode == Destination::copy && m_copyDestination;
    m_revealURL = m_resultCopied ? m_copyDestination : m_sourceURL;
    m_resultText = outcome.summary;
    m_failures = outcome.failures;
    m_resultLabel->setText(outcome.summary);
    const bool failed = !outcome.failures.isEmpty();
    m_resultSymbol->setSymbol(failed ? symbol("exclamationmark.triangle.fill")
                                         : symbol("checkmark.seal.fill"));
    m_resultSymbol->setTint(failed ? theme::errorColor() : theme::successColor());
    setColour(m_resultLabel, failed ? theme::errorColor() : theme::successColor());
    if (failed) {
        // Which files were not done, one a line (the first few), and what became of the rest.
        constexpr int listed = 6;
        QStringList lines{m_resultCopied ? tr("Not copied:") : tr("Not changed:")};
        for (const QString &failure : outcome.failures.mid(0, listed))
            lines.append(QStringLiteral("  ") + failure);
        if (outcome.failures.size() > listed)
            lines.append(tr("  … and %1 more").arg(outcome.failures.size() - listed));
        // The count of manifest rows is the number of files the run did finish, used for the
        // closing line.
        const qsizetype done = outcome.manifestRows.size();
        if (done == 0)
            lines.append(m_resultCopied ? tr("No file was copied.") : tr("No file was changed."));
        else
            lines.append(
                (m_resultCopied ? tr("The other %1 were copied") : tr("The other %1 were done"))
                    .arg(done) +
                tr("; the history record lists each old and new name."));
        m_failureLabel->setText(lines.join(u'\n'));
    }
    m_failureLabel->setVisible(failed);
    // Names and dates on disk have changed, so the folder is listed again, and the preview shows
    // the new names.
    if (m_sourceURL)
        listFolder(m_sourceURL->toLocalFile());
    refresh();
}

// Before any run there is no reveal target, so it falls back to the chosen source folder; with
// neither, nothing opens.
void RenameToolView::openInFileManager()
{
    const std::optional<QUrl> target = m_revealURL ? m_revealURL : m_sourceURL;
    if (target)
        tooldesktop::reveal(*target);
}
