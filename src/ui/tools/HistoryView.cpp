#include "ui/tools/HistoryView.h"

#include "history/HistoryStore.h"
#include "model/ByteCountFormatter.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/tools/ToolPage.h"
#include "ui/tools/ToolWidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using toolpage::textLabel;

// Writes the whole file under a temporary name and renames it into place: a reader never sees
// half a file, and a failure leaves what was there before.
QString writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

HistoryView::HistoryView(AppState &, AppSettings &, QWidget *parent)
    : HistoryView(HistoryStore::shared(), parent)
{
}

HistoryView::HistoryView(HistoryStore &history, QWidget *parent)
    : QDialog(parent), m_history(history)
{
    // A sheet: window-modal on its parent, shown with open().
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("History"));
    setFixedSize(screenfit::boundedSheet(*this, QSize(620, 480)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::windowBackground());
    setPalette(palette);
    setAutoFillBackground(true);
    build();
    connect(&m_history, &HistoryStore::recordsChanged, this, &HistoryView::syncRows);
    syncRows();
}

void HistoryView::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    headerRow->setSpacing(8);
    headerRow->addWidget(
        new SymbolView(symbol("clock.arrow.circlepath"), 18, theme::accentColor(), header));
    auto *title = textLabel(tr("History"), 15, QFont::DemiBold, theme::primaryLabel(), header);
    title->setObjectName(QStringLiteral("historyTitle"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(tr("Close"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    close->setIcon(symbols::icon(symbol("xmark"), theme::secondaryLabel()));
    close->setIconSize(QSize(10, 10));
    close->setFixedSize(22, 22);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 11px; "
                                        "background: rgba(%1, %2, %3, 15); }")
                             .arg(theme::primaryLabel().red())
                             .arg(theme::primaryLabel().green())
                             .arg(theme::primaryLabel().blue()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    m_close = close;
    headerRow->addWidget(close);
    layout->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30); border: none;"));
    layout->addWidget(divider);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolView(symbol("tray"), 34, theme::secondaryLabel(), empty), 0,
                           Qt::AlignHCenter);
    auto *nothing =
        textLabel(tr("Nothing recorded yet"), 14, QFont::DemiBold, theme::primaryLabel(), empty);
    emptyColumn->addWidget(nothing, 0, Qt::AlignHCenter);
    auto *explain = textLabel(
        tr("Every copy and rename run is logged here automatically, with exportable reports."), 12,
        QFont::Normal, theme::secondaryLabel(), empty);
    explain->setAlignment(Qt::AlignCenter);
    explain->setWordWrap(true);
    emptyColumn->addWidget(explain);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    m_scroll->setObjectName(QStringLiteral("historyList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards stand in a column of their own placing: only those in and near the view exist.
    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HistoryView::placeRows);
    m_body->addWidget(m_scroll);
}

bool HistoryView::isRenameRecord(const OffloadRecord &record)
{
    return record.kind && *record.kind == QStringLiteral("rename");
}

QString HistoryView::statusSymbol(const OffloadRecord &record)
{
    if (isRenameRecord(record))
        return symbol("pencil.circle.fill");
    return record.success ? symbol("checkmark.seal.fill") : symbol("exclamationmark.triangle.fill");
}

QColor HistoryView::statusColor(const OffloadRecord &record)
{
    if (!record.success)
        return theme::errorColor();
    return isRenameRecord(record) ? theme::accentColor() : theme::successColor();
}

QString HistoryView::dateText(const QDateTime &date)
{
    // Medium date and short time in the user's locale; the pattern is made once.
    static const QString pattern = [] {
        QString dateFormat = QLocale().dateFormat(QLocale::LongFormat);
        // The long form without its weekday and with the month abbreviated.
        dateFormat.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        return dateFormat + QStringLiteral(", ") + QLocale().timeFormat(QLocale::ShortFormat);
    }();
    return QLocale().toString(date.toLocalTime(), pattern);
}

QString HistoryView::whereText(const OffloadRecord &record)
{
    const QString where = abbreviatedPath(record.destinationPath);
    if (isRenameRecord(record))
        return dateText(record.date) + QStringLiteral(" · ") + where;
    return dateText(record.date) + QStringLiteral(" · ") + record.sourceName +
           QStringLiteral(" → ") + where;
}

QString HistoryView::bytesText(const OffloadRecord &record)
{
    // A rename run's bytes are the files it renamed, none of them copied.
    if (isRenameRecord(record))
        return ByteCountFormatter::format(record.bytes);
    return record.bytesWrittenText();
}

QString HistoryView::summaryText(const OffloadRecord &record)
{
    QStringList parts{QString::number(record.fileCount) + QStringLiteral(" files"),
                      bytesText(record)};
    // A failed run says why rather than how its files were verified; its text gives the count.
    const bool failureSaid = !record.success && record.failureText.has_value();
    if (!isRenameRecord(record)) {
        static const QHash<QString, QString> labels{
            {QStringLiteral("xxhash"), QStringLiteral("xxHash64")},
            {QStringLiteral("checksum"), QStringLiteral("SHA-256")}};
        if (failureSaid)
            parts.append(abbreviatingHomeIn(*record.failureText));
        else
            parts.append(QStringLiteral("verified by ") +
                         labels.value(record.verifyMode, QStringLiteral("File size")));
        if (!record.mirrorPaths.isEmpty())
            parts.append(QString::number(record.mirrorPaths.size()) + QStringLiteral(" mirror(s)"));
        if (record.skippedCount >= 1)
            parts.append(QString::number(record.skippedCount) + QStringLiteral(" already there"));
        // A two-way sync's files changed on both sides (or newer there), left as they were.
        if (const qsizetype kept = record.skippedReasons.value_or(QStringList()).size(); kept >= 1)
            parts.append(QString::number(kept) + QStringLiteral(" left in place"));
    }
    if (record.failedCount >= 1 && !failureSaid)
        parts.append(QString::number(record.failedCount) + QStringLiteral(" failed"));
    return parts.join(QStringLiteral(" · "));
}

namespace {

// The column's margins and the space between its cards.
constexpr int kMargin = 18;
constexpr int kSpacing = 8;
// Cards are filled in this far past either edge of the view, and given up for others beyond this
// many view heights from it: a small scroll finds its cards ready, and a long list never holds
// many.
constexpr int kBuildAhead = 80;
constexpr int kKeptScreens = 2;

} // namespace

int HistoryView::columnWidth() const
{
    // Before the sheet is first shown its column has no width of its own yet: the sheet's, less
    // the scroll bar, stands in, so the cards are whole even then.
    const int content = m_scroll->isVisible()
                            ? m_content->width()
                            : width() - m_scroll->verticalScrollBar()->sizeHint().width();
    return std::max(1, content - 2 * kMargin);
}

void HistoryView::releaseCard(QWidget *card)
{
    card->hide();
    card->setProperty("recordId", QUuid());
    m_spare.append(card);
}

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            measureRows();
        placeRows();
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryView::syncRows()
{
    const QList<OffloadRecord> &records = m_history.records();
    m_body->setCurrentIndex(records.isEmpty() ? 0 : 1);

    // The records may have changed in place, come in front or gone: a card whose record is
    // still there shows it as it now is (and keeps the focus it has), the others are given up,
    // and the notes of records that are gone go with them.
    QHash<QUuid, const OffloadRecord *> present;
    present.reserve(records.size());
    for (const OffloadRecord &record : records)
        present.insert(record.id, &record);
    for (auto it = m_notes.begin(); it != m_notes.end();)
        it = present.contains(it.key()) ? std::next(it) : m_notes.erase(it);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (const OffloadRecord *record = present.value(it.key())) {
            bindCard(it.value(), *record);
            ++it;
        } else {
            releaseCard(it.value());
            it = m_rows.erase(it);
        }
    }
    measureRows();
    placeRows();
}

int HistoryView::rowHeight(const OffloadRecord &record)
{
    const auto measured = [this, &record](const QString &note) {
        std::unique_ptr<QWidget> card(makeCard());
        bindCard(card.get(), record);
        if (auto *label = card->findChild<QLabel *>(QStringLiteral("exportNote"))) {
            label->setText(note);
            label->setVisible(!note.isEmpty());
        }
        return card->hasHeightForWidth() ? card->heightForWidth(m_measuredWidth)
                                         : card->sizeHint().height();
    };
    if (const auto note = m_notes.constFind(record.id); note != m_notes.constEnd()) {
        auto height = m_noteHeights.find(record.id);
        if (height == m_noteHeights.end())
            height = m_noteHeights.insert(record.id, measured(*note));
        return *height;
    }
    // Without a note every card of a kind has the same lines and buttons, so the same height.
    int &height = isRenameRecord(record) ? m_renameHeight : m_transferHeight;
    if (height == 0)
        height = measured(QString());
    return height;
}

void HistoryView::measureRows()
{
    const int width = columnWidth();
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_noteHeights.clear(); // a note wraps by the width
    }
    const QList<OffloadRecord> &records = m_history.records();
    m_tops.clear();
    m_tops.reserve(records.size() + 1);
    int y = kMargin;
    for (const OffloadRecord &record : records) {
        m_tops.append(y);
        y += rowHeight(record) + kSpacing;
    }
    m_tops.append(y);
    const int columnHeight = records.isEmpty() ? 0 : y - kSpacing + kMargin;
    if (m_content->minimumHeight() != columnHeight) {
        m_content->setMinimumHeight(columnHeight);
        m_content->resize(width + 2 * kMargin,
                          std::max(columnHeight, m_scroll->viewport()->height()));
    }
}

void HistoryView::placeRows()
{
    const QList<OffloadRecord> &records = m_history.records();
    if (m_tops.size() != records.size() + 1)
        return; // the store changed and its signal is on the way
    // Before the sheet is first shown the view has no size of its own yet: the sheet's stands in.
    const int viewHeight = m_scroll->isVisible() ? m_scroll->viewport()->height() : height();
    const int viewTop = m_scroll->verticalScrollBar()->value();
    const auto cardsFrom = [this](int y) {
        return int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, y) - m_tops.begin()) - 1;
    };
    const int first = std::max(0, cardsFrom(viewTop - kBuildAhead));
    const int last =
        std::min(int(records.size()) - 1, cardsFrom(viewTop + viewHeight + kBuildAhead));
    const int keptFirst = std::max(0, cardsFrom(viewTop - kKeptScreens * viewHeight));
    const int keptLast = cardsFrom(viewTop + (kKeptScreens + 1) * viewHeight);

    QSet<QUuid> kept;
    for (int i = keptFirst; i <= keptLast && i < records.size(); ++i)
        kept.insert(records.at(i).id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            releaseCard(it.value());
            it = m_rows.erase(it);
        }
    }
    const int width = columnWidth();
    const auto place = [&](QWidget *card, int i) {
        card->setGeometry(kMargin, m_tops.at(i), width, m_tops.at(i + 1) - m_tops.at(i) - kSpacing);
    };
    // The cards kept out of view follow the column too, should a note or the width move it.
    for (int i = keptFirst; i <= keptLast && i < records.size(); ++i) {
        if (i < first || i > last) {
            if (QWidget *card = m_rows.value(records.at(i).id))
                place(card, i);
        }
    }
    for (int i = first; i <= last; ++i) {
        const OffloadRecord &record = records.at(i);
        QWidget *card = m_rows.value(record.id);
        if (!card) {
            // A card that scrolled out of reach shows the record instead: building one costs
            // several times what filling one in does.
            card = m_spare.isEmpty() ? makeCard() : m_spare.takeLast();
            bindCard(card, record);
            m_rows.insert(record.id, card);
        }
        place(card, i);
        card->show();
    }
    if (m_focusOrderStale)
        orderFocus(keptFirst, std::min(keptLast, int(records.size()) - 1));
}

void HistoryView::orderFocus(int first, int last)
{
    m_focusOrderStale = false;
    const QList<OffloadRecord> &records = m_history.records();
    QWidget *previous = m_close;
    for (int i = first; i <= last; ++i) {
        QWidget *card = m_rows.value(records.at(i).id);
        if (!card)
            continue;
        // A card's controls in the order they stand: reveal, the report (transfers only), more.
        for (const char *name : {"revealButton", "reportButton", "moreButton"}) {
            if (auto *control = card->findChild<QWidget *>(QLatin1String(name))) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
        }
    }
}

QWidget *HistoryView::makeCard()
{
    auto *card = new GlassCard(m_content);
    card->setObjectName(QStringLiteral("historyRow"));
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(14, 10, 14, 10);
    outer->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);

    auto *status = new SymbolView(QString(), 22, QColor(), card);
    status->setObjectName(QStringLiteral("statusSymbol"));
    auto *statusBox = new QWidget(card);
    statusBox->setFixedWidth(24);
    auto *statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(status, 0, Qt::AlignCenter);
    row->addWidget(statusBox);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *folder = new ElidedLabel(QString(), card);
    folder->setObjectName(QStringLiteral("folderLine"));
    // A shoot folder's name reads from its start (the date, the client): a long one gives way at
    // its end, as the summary does; only the where line keeps both ends of its path.
    folder->setElideMode(Qt::ElideRight);
    folder->setFont(theme::systemFont(13, QFont::DemiBold));
    texts->addWidget(folder);
    auto *where = new ElidedLabel(QString(), card);
    where->setObjectName(QStringLiteral("whereLine"));
    where->setFont(theme::systemFont(11));
    QPalette secondary = where->palette();
    secondary.setColor(QPalette::WindowText, theme::secondaryLabel());
    where->setPalette(secondary);
    texts->addWidget(where);
    // One line: a wrapped label would make every layout pass of a long list measure its height.
    auto *summary = new ElidedLabel(QString(), card);
    summary->setFont(theme::systemFont(11));
    summary->setPalette(secondary);
    summary->setObjectName(QStringLiteral("summaryLine"));
    summary->setElideMode(Qt::ElideRight);
    texts->addWidget(summary);
    row->addLayout(texts, 1);

    // The buttons act on the record the card shows when they are pressed.
    auto *revealButton = new QToolButton(card);
    revealButton->setObjectName(QStringLiteral("revealButton"));
    revealButton->setAutoRaise(true);
    revealButton->setIcon(symbols::icon(symbol("magnifyingglass"), theme::secondaryLabel()));
    revealButton->setIconSize(QSize(15, 15));
    revealButton->setToolTip(tr("Show the folder in the file manager"));
    revealButton->setAccessibleName(tr("Show the folder in the file manager"));
    connect(revealButton, &QToolButton::clicked, this, [this, card] {
        if (const std::optional<OffloadRecord> record = recordOf(card))
            reveal(*record);
    });
    row->addWidget(revealButton);

    auto *more = new QToolButton(card);
    more->setObjectName(QStringLiteral("moreButton"));
    more->setAutoRaise(true);
    more->setIcon(symbols::icon(symbol("ellipsis.circle"), theme::secondaryLabel()));
    more->setIconSize(QSize(17, 17));
    more->setAccessibleName(tr("More"));
    more->setToolTip(tr("More"));
    auto *menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("moreMenu"));
    QAction *manifest = menu->addAction(tr("Save file manifest (CSV)…"));
    menu->addSeparator();
    QAction *remove = menu->addAction(tr("Delete record"));
    connect(manifest, &QAction::triggered, this, [this, card] {
        if (const std::optional<OffloadRecord> record = recordOf(card))
            saveManifest(*record);
    });
    connect(remove, &QAction::triggered, this, [this, card] {
        if (const std::optional<OffloadRecord> record = recordOf(card))
            deleteRecord(*record);
    });
    connect(more, &QToolButton::clicked, menu,
            [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    row->addWidget(more);

    auto *note = textLabel(QString(), 11, QFont::Normal, theme::errorColor(), card);
    note->setObjectName(QStringLiteral("exportNote"));
    note->setContentsMargins(36, 0, 0, 0); // under the text column
    note->setWordWrap(true);
    note->hide();
    outer->addWidget(note);
    return card;
}

void HistoryView::bindCard(QWidget *card, const OffloadRecord &record)
{
    m_focusOrderStale = true;
    card->setProperty("recordId", record.id);
    auto *status = card->findChild<SymbolView *>(QStringLiteral("statusSymbol"));
    status->setSymbol(statusSymbol(record), statusColor(record));
    status->setAccessibleName(record.success ? tr("Succeeded") : tr("Failed"));
    card->findChild<ElidedLabel *>(QStringLiteral("folderLine"))->setFullText(record.folderName);
    card->findChild<ElidedLabel *>(QStringLiteral("whereLine"))->setFullText(whereText(record));
    card->findChild<ElidedLabel *>(QStringLiteral("summaryLine"))->setFullText(summaryText(record));

    // Transfers have a report, rename runs none: the button comes and goes with the record.
    auto *report = card->findChild<AccentButtonStyle *>(QStringLiteral("reportButton"));
    if (isRenameRecord(record)) {
        delete report;
        report = nullptr;
    } else if (!report) {
        report = new AccentButtonStyle(tr("Report…"), false, card);
        report->setObjectName(QStringLiteral("reportButton"));
        connect(report, &AccentButtonStyle::clicked, this, [this, card] {
            if (const std::optional<OffloadRecord> shown = recordOf(card))
                saveReport(*shown);
        });
        // After the status, the texts and the reveal button.
        static_cast<QBoxLayout *>(card->layout()->itemAt(0)->layout())->insertWidget(3, report);
    }

    // Every card has the same three buttons: each says which record it acts on.
    const QString which = QStringLiteral(" \u201c") + record.folderName + QStringLiteral("\u201d");
    card->findChild<QWidget *>(QStringLiteral("revealButton"))
        ->setAccessibleName(tr("Show") + which + tr(" in the file manager"));
    card->findChild<QWidget *>(QStringLiteral("moreButton"))
        ->setAccessibleName(tr("More for") + which);
    if (report)
        report->setAccessibleName(tr("Report… on") + which);

    auto *note = card->findChild<QLabel *>(QStringLiteral("exportNote"));
    note->setText(m_notes.value(record.id));
    note->setVisible(m_notes.contains(record.id));
}

std::optional<OffloadRecord> HistoryView::recordOf(const QWidget *card) const
{
    const QUuid id = card->property("recordId").toUuid();
    for (const OffloadRecord &record : m_history.records())
        if (record.id == id)
            return record;
    return std::nullopt;
}

void HistoryView::reveal(const OffloadRecord &record)
{
    tooldesktop::reveal(QUrl::fromLocalFile(record.destinationPath));
}

QString HistoryView::refusalFor(const QString &path) const
{
    // The history's own files (the stored manifests above all) are never export targets.
    const QString historyFolder = QFileInfo(m_history.directory()).canonicalFilePath();
    const QFileInfo target(path);
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    const QString resolved = target.canonicalFilePath();
    const bool inHistory =
        !historyFolder.isEmpty() &&
        (folder == historyFolder || QFileInfo(resolved).absolutePath() == historyFolder);
    return inHistory ? tr("The history folder keeps its own files; choose another place.")
                     : QString();
}

void HistoryView::showNote(const QUuid &id, const QString &text)
{
    if (text.isEmpty() ? !m_notes.remove(id) : m_notes.value(id) == text)
        return;
    if (!text.isEmpty())
        m_notes.insert(id, text);
    m_noteHeights.remove(id);
    if (QWidget *row = m_rows.value(id)) {
        if (auto *note = row->findChild<QLabel *>(QStringLiteral("exportNote"))) {
            note->setText(text);
            note->setVisible(!text.isEmpty());
        }
    }
    // The card grows or shrinks by its note and the cards below it move.
    measureRows();
    placeRows();
}

void HistoryView::saveReport(const OffloadRecord &record)
{
    Dialogs::FilePanel panel;
    panel.title = tr("Save Transfer Report");
    panel.directory = QDir::homePath();
    panel.suggestedName = record.folderName + QStringLiteral(" — transfer report.html");
    panel.nameFilters = {tr("HTML page (*.html)")};
    panel.acceptLabel = tr("Save");
    Dialogs::current().saveFile(this, panel, [this, record](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        QString failure = refusalFor(*path);
        if (failure.isEmpty())
            failure = writeAtomically(*path, m_history.transferReportHTML(record).toUtf8());
        if (!failure.isEmpty()) {
            showNote(record.id, tr("The report was not saved: ") + failure);
            return;
        }
        showNote(record.id, QString());
        // Opened only once it is there in full.
        tooldesktop::open(QUrl::fromLocalFile(*path));
    });
}

void HistoryView::saveManifest(const OffloadRecord &record)
{
    Dialogs::FilePanel panel;
    panel.title = tr("Save File Manifest");
    panel.directory = QDir::homePath();
    panel.suggestedName = record.folderName + QStringLiteral(" — manifest.csv");
    panel.nameFilters = {tr("Comma-separated values (*.csv)")};
    panel.acceptLabel = tr("Save");
    Dialogs::current().saveFile(this, panel, [this, record](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        QString failure = refusalFor(*path);
        if (failure.isEmpty()) {
            // Byte for byte what the history holds, or for a record saved a moment ago what its
            // queued write puts there: the window never waits for that write.
            if (const std::optional<QByteArray> queued = m_history.queuedManifest(record.id)) {
                failure = writeAtomically(*path, *queued);
            } else {
                QFile stored(m_history.manifestPath(record.id));
                if (stored.open(QIODevice::ReadOnly))
                    failure = writeAtomically(*path, stored.readAll());
                else
                    failure = stored.errorString();
            }
        }
        showNote(record.id,
                 failure.isEmpty() ? QString() : tr("The manifest was not saved: ") + failure);
    });
}

void HistoryView::deleteRecord(const OffloadRecord &record)
{
    m_history.deleteRecord(record);
}
