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
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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
    setFixedSize(screenfit::bounded(*this, QSize(620, 480)));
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
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(8);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HistoryView::growIfNearEnd);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &HistoryView::growIfNearEnd);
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

QString HistoryView::summaryText(const OffloadRecord &record)
{
    QStringList parts{QString::number(record.fileCount) + QStringLiteral(" files"),
                      record.bytesWrittenText()};
    // A failed run says why rather than how its files were verified; its text gives the count.
    const bool failureSaid = !record.success && record.failureText.has_value();
    if (!isRenameRecord(record)) {
        static const QHash<QString, QString> labels{
            {QStringLiteral("xxhash"), QStringLiteral("xxHash64")},
            {QStringLiteral("checksum"), QStringLiteral("SHA-256")}};
        if (failureSaid)
            parts.append(*record.failureText);
        else
            parts.append(QStringLiteral("verified by ") +
                         labels.value(record.verifyMode, QStringLiteral("File size")));
        if (!record.mirrorPaths.isEmpty())
            parts.append(QString::number(record.mirrorPaths.size()) + QStringLiteral(" mirror(s)"));
        if (record.skippedCount >= 1)
            parts.append(QString::number(record.skippedCount) + QStringLiteral(" already there"));
    }
    if (record.failedCount >= 1 && !failureSaid)
        parts.append(QString::number(record.failedCount) + QStringLiteral(" failed"));
    return parts.join(QStringLiteral(" · "));
}

void HistoryView::syncRows()
{
    const QList<OffloadRecord> &records = m_history.records();
    m_body->setCurrentIndex(records.isEmpty() ? 0 : 1);

    QSet<QUuid> present;
    for (const OffloadRecord &record : records)
        present.insert(record.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            m_order.removeOne(it.key());
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }

    // Showing a card lays its column out at once: the column waits until the batch is in.
    m_column->setEnabled(false);
    const int target = int(std::min<qsizetype>(records.size(), m_wanted));
    for (int i = 0; i < target; ++i) {
        const OffloadRecord &record = records.at(i);
        if (i < m_order.size() && m_order.at(i) == record.id)
            continue; // already in its place
        QWidget *row = m_rows.value(record.id);
        if (!row) {
            row = makeRow(record);
            m_rows.insert(record.id, row);
        } else {
            m_column->removeWidget(row);
            m_order.removeOne(record.id);
        }
        // New records come in front, so the cards after them fall into place by themselves.
        m_column->insertWidget(i, row);
        m_order.insert(i, record.id);
        row->show();
    }
    m_column->setEnabled(true);
    m_column->invalidate();
    growIfNearEnd();
}

void HistoryView::growIfNearEnd()
{
    // More cards only as the list is scrolled towards its end: a long history costs nothing
    // until it is looked at.
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const bool nearEnd = bar->value() >= bar->maximum() - 2 * m_scroll->viewport()->height();
    if (!nearEnd || m_growScheduled || m_rows.size() >= m_history.records().size())
        return;
    m_growScheduled = true;
    QTimer::singleShot(0, this, &HistoryView::buildMoreRows);
}

void HistoryView::buildMoreRows()
{
    m_growScheduled = false;
    m_wanted = int(m_rows.size()) + laterBatch;
    syncRows();
}

QWidget *HistoryView::makeRow(const OffloadRecord &record)
{
    auto *card = new GlassCard(m_column->parentWidget());
    card->setObjectName(QStringLiteral("historyRow"));
    card->setProperty("recordId", record.id);
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(14, 10, 14, 10);
    outer->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);

    auto *status = new SymbolView(statusSymbol(record), 22, statusColor(record), card);
    status->setObjectName(QStringLiteral("statusSymbol"));
    status->setAccessibleName(record.success ? tr("Succeeded") : tr("Failed"));
    auto *statusBox = new QWidget(card);
    statusBox->setFixedWidth(24);
    auto *statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(status, 0, Qt::AlignCenter);
    row->addWidget(statusBox);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *folder = new ElidedLabel(record.folderName, card);
    folder->setObjectName(QStringLiteral("folderLine"));
    folder->setFont(theme::systemFont(13, QFont::DemiBold));
    texts->addWidget(folder);
    auto *where = new ElidedLabel(whereText(record), card);
    where->setObjectName(QStringLiteral("whereLine"));
    where->setFont(theme::systemFont(11));
    QPalette secondary = where->palette();
    secondary.setColor(QPalette::WindowText, theme::secondaryLabel());
    where->setPalette(secondary);
    texts->addWidget(where);
    // One line: a wrapped label would make every layout pass of a long list measure its height.
    auto *summary = new ElidedLabel(summaryText(record), card);
    summary->setFont(theme::systemFont(11));
    summary->setPalette(secondary);
    summary->setObjectName(QStringLiteral("summaryLine"));
    texts->addWidget(summary);
    row->addLayout(texts, 1);

    const OffloadRecord kept = record;
    auto *revealButton = new QToolButton(card);
    revealButton->setObjectName(QStringLiteral("revealButton"));
    revealButton->setAutoRaise(true);
    revealButton->setIcon(symbols::icon(symbol("magnifyingglass"), theme::secondaryLabel()));
    revealButton->setIconSize(QSize(15, 15));
    revealButton->setToolTip(tr("Show the folder in the file manager"));
    revealButton->setAccessibleName(tr("Show the folder in the file manager"));
    connect(revealButton, &QToolButton::clicked, this, [this, kept] { reveal(kept); });
    row->addWidget(revealButton);

    if (!isRenameRecord(record)) {
        auto *report = new AccentButtonStyle(tr("Report…"), false, card);
        report->setObjectName(QStringLiteral("reportButton"));
        connect(report, &AccentButtonStyle::clicked, this, [this, kept] { saveReport(kept); });
        row->addWidget(report);
    }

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
    connect(manifest, &QAction::triggered, this, [this, kept] { saveManifest(kept); });
    connect(remove, &QAction::triggered, this, [this, kept] { deleteRecord(kept); });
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
    if (QWidget *row = m_rows.value(id)) {
        if (auto *note = row->findChild<QLabel *>(QStringLiteral("exportNote"))) {
            note->setText(text);
            note->setVisible(!text.isEmpty());
        }
    }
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
            QFile stored(m_history.manifestPath(record.id));
            if (stored.open(QIODevice::ReadOnly))
                failure = writeAtomically(*path, stored.readAll()); // byte for byte
            else
                failure = stored.errorString();
        }
        showNote(record.id,
                 failure.isEmpty() ? QString() : tr("The manifest was not saved: ") + failure);
    });
}

void HistoryView::deleteRecord(const OffloadRecord &record)
{
    m_history.deleteRecord(record);
}
