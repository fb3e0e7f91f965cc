// The history sheet over a real history folder: rows and their texts, the live list, the report
// and manifest saves (whole files, never onto the history's own files) and delete.
#include "ui/tools/HistoryView.h"

#include "history/HistoryStore.h"
#include "support/QtPrinters.h"
#include "ui/AccessibilityWalk.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Theme.h"
#include "ui/tools/ToolWidgets.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds a successful one-file copy record at a fixed UTC instant moved by the given minutes, so
// tests order records by choosing larger or smaller minutes. Its destination sits under the home
// folder, so texts show it with "~".
OffloadRecord transfer(const QString &folder, int minutes)
{
    OffloadRecord record;
    record.date =
        QDateTime(QDate(2026, 7, 13), QTime(9, 0), QTimeZone::utc()).addSecs(minutes * 60);
    record.duration = 42;
    record.sourceName = QStringLiteral("EOS_DIGITAL");
    record.folderName = folder;
    record.destinationPath = QDir::homePath() + QStringLiteral("/Shoots/") + folder;
    record.fileCount = 1;
    record.bytes = 1'500'000;
    record.verifyMode = QStringLiteral("xxhash");
    record.success = true;
    return record;
}

// Starts from a transfer thirty minutes after the base instant and marks it with the exact kind
// "rename". Its destination lies outside the home folder, so it reads unshortened. A failed rename
// carries one failure, which the summary shows as "1 failed".
OffloadRecord rename(bool success)
{
    OffloadRecord record = transfer(QStringLiteral("Renamed Holiday"), 30);
    record.kind = QStringLiteral("rename");
    record.destinationPath = QStringLiteral("/media/card/Holiday");
    record.verifyMode = QStringLiteral("size");
    record.fileCount = 40;
    record.failedCount = success ? 0 : 1;
    record.success = success;
    return record;
}

// Gives an empty array both for a missing file and for an empty one, so tests that need a real
// manifest first assert that the stored bytes are not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder with the store in its "History" subfolder. history is
// built from folder.path(), which works only because folder is declared before history. The
// handlers record open and reveal URLs instead of reaching the desktop.
class HistoryViewTest : public ::testing::Test {
protected:
    HistoryViewTest() : history(folder.path() + QStringLiteral("/History"))
    {
        tooldesktop::setHandlers([this](const QUrl &url) { opened.append(url); },
                                 [this](const QUrl &url) { revealed.append(url); });
    }
    // Clearing the handlers keeps a later test from appending to the lists of a fixture that no
    // longer exists.
    ~HistoryViewTest() override { tooldesktop::setHandlers({}, {}); }

    // The cards in the order the column shows them (those on their way out are hidden).
    static QList<QWidget *> rows(HistoryView &view)
    {
        QList<QWidget *> found;
        // The scroll area's inner widget is the column. Only its direct children named historyRow
        // count as cards, so widgets nested inside a card are never mistaken for rows.
        QWidget *column = view.findChild<QScrollArea *>(QStringLiteral("historyList"))->widget();
        for (QWidget *row : column->findChildren<QWidget *>(QStringLiteral("historyRow"),
                                                            Qt::FindDirectChildrenOnly))
            if (!row->isHidden())
                found.append(row);
        // findChildren gives creation order, and cards are handed between records as the list
        // scrolls, so sorting by y yields the order on screen.
        std::sort(found.begin(), found.end(),
                  [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
        return found;
    }
    static QString line(QWidget *row, const char *name)
    {
        // ElidedLabel is tried first because its shown text may be shortened; fullText gives the
        // whole line. Other lines are plain QLabels.
        if (auto *elided = row->findChild<ElidedLabel *>(QString::fromUtf8(name)))
            return elided->fullText();
        return row->findChild<QLabel *>(QString::fromUtf8(name))->text();
    }
    static QAction *menuAction(QWidget *row, const QString &text)
    {
        // Matches the exact menu text, including its ellipsis. Returns null when the row's menu
        // has no such entry, which tests check with EXPECT_NE.
        for (QAction *action : row->findChild<QMenu *>(QStringLiteral("moreMenu"))->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QTemporaryDir folder;
    HistoryStore history;
    // chooseNext answers the next file panel with a path, or cancels it with nullopt. settle lets
    // that answer reach the view.
    uitest::ScriptedDialogs dialogs;
    QList<QUrl> opened;
    QList<QUrl> revealed;
};

TEST_F(HistoryViewTest, SummaryTexts)
{
    OffloadRecord plain = transfer(QStringLiteral("A"), 0);
    // 1,500,000 bytes reads as "1.5 MB", and "xxhash" reads as "xxHash64". One destination and
    // nothing skipped or failed add no further parts.
    EXPECT_EQ(HistoryView::summaryText(plain),
              QStringLiteral("1 files · 1.5 MB · verified by xxHash64"));
    plain.verifyMode = QStringLiteral("checksum");
    // Two mirrors plus the main destination make "3 destinations". With 3 files skipped, not every
    // file was written, so the figure says "on" rather than "written to".
    plain.mirrorPaths = {QStringLiteral("/b1"), QStringLiteral("/b2")};
    plain.fileCount = 40;
    plain.skippedCount = 3;
    plain.failedCount = 2;
    EXPECT_EQ(HistoryView::summaryText(plain),
              QStringLiteral("40 files · 1.5 MB on 3 destinations · verified by SHA-256 · 2 "
                             "mirror(s) · 3 already there · 2 failed"));
    // A two-way sync's files changed on both sides were left as they were, and says how many.
    plain.skippedReasons =
        QStringList{QStringLiteral("a.jpg: changed on both sides — left as it is"),
                    QStringLiteral("b.jpg: left in place — the copy there is newer")};
    EXPECT_EQ(HistoryView::summaryText(plain),
              QStringLiteral("40 files · 1.5 MB on 3 destinations · verified by SHA-256 · 2 "
                             "mirror(s) · 3 already there · 2 left in place · 2 failed"));
    // Resetting the optional drops the "left in place" part again. Leaving it set would carry that
    // part into the checks below.
    plain.skippedReasons.reset();
    plain.fileCount = 1;
    plain.skippedCount = 0;
    plain.failedCount = 0;
    plain.verifyMode = QStringLiteral("md5");
    // Only the "verified by" part is pinned here, using contains, so the rest of the text may
    // change freely.
    EXPECT_TRUE(HistoryView::summaryText(plain).contains(QStringLiteral("verified by File size")));
    // A rename's summary has no "verified by" part even though its mode is set. A failed rename
    // keeps only its failure count.
    EXPECT_EQ(HistoryView::summaryText(rename(false)),
              QStringLiteral("40 files · 1.5 MB · 1 failed"));

    // The byte figure says "written" only where every file was written: the record's bytes
    // count a file already at a destination as one written there.
    const struct {
        // Each case gives the file count, the already-there count, the mirror count and the
        // expected byte text. For example, 34 files with 3 already there and 1 mirror means not
        // every file was written to 2 destinations, so the text is "1.5 MB on 2 destinations".
        qint64 files;
        qint64 skipped;
        int mirrors;
        const char *bytes;
    } figures[] = {
        {34, 0, 0, "1.5 MB"},                           // all written, one destination
        {34, 0, 1, "1.5 MB written to 2 destinations"}, // all written to both
        {34, 3, 0, "1.5 MB"},                           // some there already
        {34, 3, 1, "1.5 MB on 2 destinations"},
        {34, 34, 1, "nothing written"}, // a card copied a second time
        {34, 34, 0, "nothing written"},
        {0, 0, 0, "1.5 MB"}, // an empty run
    };
    for (const auto &c : figures) {
        // A fresh record per case keeps mirrors from one case from piling onto the next.
        OffloadRecord record = transfer(QStringLiteral("A"), 0);
        record.fileCount = c.files;
        record.skippedCount = c.skipped;
        for (int i = 0; i < c.mirrors; ++i)
            record.mirrorPaths.append(QStringLiteral("/mirror%1").arg(i));
        // The streamed values name the failing case, because the table itself prints nothing on
        // failure.
        EXPECT_EQ(HistoryView::bytesText(record), QString::fromUtf8(c.bytes))
            << c.files << " files, " << c.skipped << " already there, " << c.mirrors << " mirrors";
    }
    OffloadRecord again = transfer(QStringLiteral("A"), 0);
    again.fileCount = 34;
    again.skippedCount = 34;
    again.mirrorPaths = {QStringLiteral("/mirror")};
    // When every file was already there, "nothing written" replaces the byte figure, while the
    // verify, mirror and skipped parts stay.
    EXPECT_EQ(HistoryView::summaryText(again),
              QStringLiteral("34 files · nothing written · verified by xxHash64 · 1 mirror(s) · 34 "
                             "already there"));

    // A failed run says why in place of how its files were verified; a record written before
    // the reason was kept still gives its count. A folder in the home folder reads with "~", as
    // everywhere in the window.
    const struct {
        // Each case gives the mirror count, the failed count, the kept reason and the expected
        // summary. In the second case the reason replaces "verified by", and no "failed" part
        // appears because its count is 0. The last case shows the home folder turned into "~"
        // inside the reason.
        int mirrors;
        qint64 failedCount;
        std::optional<QString> failureText;
        const char *text;
    } failures[] = {
        {0, 2, QStringLiteral("1 folder and 1 file could not be copied"),
         "1 files · 1.5 MB · 1 folder and 1 file could not be copied"},
        {1, 0, QStringLiteral("Destination went offline and couldn't be reconnected"),
         "1 files · 1.5 MB written to 2 destinations · Destination went offline and couldn't be "
         "reconnected · 1 mirror(s)"},
        {0, 2, std::nullopt, "1 files · 1.5 MB · verified by xxHash64 · 2 failed"},
        {0, 0,
         QStringLiteral("Couldn't create destination folder ") + QDir::homePath() +
             QStringLiteral("/Shoots/EOS_DIGITAL: Permission denied"),
         "1 files · 1.5 MB · Couldn't create destination folder ~/Shoots/EOS_DIGITAL: "
         "Permission denied"},
    };
    for (const auto &c : failures) {
        OffloadRecord failed = transfer(QStringLiteral("A"), 0);
        failed.success = false;
        for (int i = 0; i < c.mirrors; ++i)
            failed.mirrorPaths.append(QStringLiteral("/mirror%1").arg(i));
        failed.failedCount = c.failedCount;
        failed.failureText = c.failureText;
        EXPECT_EQ(HistoryView::summaryText(failed), QString::fromUtf8(c.text));
    }

    // A failed rename keeps the rename symbol but takes the error colour. A successful rename uses
    // the accent colour rather than the success colour.
    EXPECT_EQ(HistoryView::statusSymbol(rename(false)), QStringLiteral("pencil.circle.fill"));
    EXPECT_EQ(HistoryView::statusColor(rename(false)), theme::errorColor());
    EXPECT_EQ(HistoryView::statusColor(rename(true)), theme::accentColor());
    // At this point plain is a successful md5 record.
    EXPECT_EQ(HistoryView::statusSymbol(plain), QStringLiteral("checkmark.seal.fill"));
    EXPECT_EQ(HistoryView::statusColor(plain), theme::successColor());
    plain.success = false;
    EXPECT_EQ(HistoryView::statusSymbol(plain), QStringLiteral("exclamationmark.triangle.fill"));
    OffloadRecord other = rename(true);
    other.kind = QStringLiteral("Rename"); // only the exact word marks a rename run
    EXPECT_FALSE(HistoryView::isRenameRecord(other));

    const OffloadRecord a = transfer(QStringLiteral("A"), 0);
    // The where line is the date text, then the source name, an arrow, and the destination with
    // the home folder shortened. A rename shows only its path.
    EXPECT_EQ(HistoryView::whereText(a),
              HistoryView::dateText(a.date) + QStringLiteral(" · EOS_DIGITAL → ~/Shoots/A"));
    EXPECT_EQ(HistoryView::whereText(rename(true)),
              HistoryView::dateText(rename(true).date) + QStringLiteral(" · /media/card/Holiday"));
}

TEST_F(HistoryViewTest, RowsFollowTheStore)
{
    // The view is built before any record exists, so every later row must come from the view
    // following the store live.
    HistoryView view(history);
    auto *body = view.findChild<QStackedWidget *>();
    // The body stack switches between emptyState and historyList as the store gains or loses
    // records.
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("emptyState"));
    uitest::saveScreenshot(view, QStringLiteral("History-empty"), QSize(620, 480));

    history.addRecord(transfer(QStringLiteral("2026-07-13 Wedding"), 0),
                      {{QStringLiteral("a.cr3"), 5, QStringLiteral("ab")}});
    OffloadRecord failed = transfer(
        QStringLiteral("2026-07-14 Portrait session with a very long name that will not fit"), 60);
    failed.success = false;
    failed.failedCount = 2;
    failed.mirrorPaths = {QStringLiteral("/media/backup")};
    failed.skippedCount = 12;
    history.addRecord(failed, {});
    history.addRecord(rename(false), {});
    // Rows go by the order records were added, newest first, not by date. The rename added last is
    // on top even though the failed run's time is later, 60 minutes against 30.
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("historyList"));
    QList<QWidget *> shown = rows(view);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(line(shown[0], "folderLine"), QStringLiteral("Renamed Holiday"));
    // A rename row has no report button; its manifest and delete actions sit in the menu.
    EXPECT_EQ(shown[0]->findChild<AccentButtonStyle *>(QStringLiteral("reportButton")), nullptr);
    EXPECT_NE(menuAction(shown[0], QStringLiteral("Save file manifest (CSV)…")), nullptr);
    EXPECT_NE(menuAction(shown[0], QStringLiteral("Delete record")), nullptr);
    EXPECT_NE(shown[1]->findChild<AccentButtonStyle *>(QStringLiteral("reportButton")), nullptr);
    EXPECT_EQ(line(shown[2], "summaryLine"),
              QStringLiteral("1 files · 1.5 MB · verified by xxHash64"));
    uitest::saveScreenshot(view, QStringLiteral("History-rows"), QSize(620, 480));

    // The Wedding row, added first, is last. Its reveal button hands the destination folder to the
    // reveal handler.
    QTest::mouseClick(shown[2]->findChild<QToolButton *>(QStringLiteral("revealButton")),
                      Qt::LeftButton);
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(
                            QDir::homePath() + QStringLiteral("/Shoots/2026-07-13 Wedding"))});

    // Iterates over a copy of the store's list because each delete changes the store. The top row
    // must carry the id of the next remaining record each time, which proves rows and records stay
    // in the same order.
    for (const OffloadRecord &record : QList<OffloadRecord>(history.records())) {
        QWidget *row = rows(view).first();
        EXPECT_EQ(row->property("recordId").toUuid(), record.id);
        menuAction(row, QStringLiteral("Delete record"))->trigger();
    }
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("emptyState"));
    // Deletes are written in the background. Waiting first lets the check see that no record or
    // manifest file is left in the history folder.
    history.waitForWrites();
    EXPECT_TRUE(QDir(history.directory()).entryList(QDir::Files).isEmpty());
}

TEST_F(HistoryViewTest, AManifestSavedJustAfterItsRecordIsWhole)
{
    // Large enough that its write is still queued when the save comes, most times.
    QList<ManifestEntry> rows;
    // Twenty thousand rows, each with a distinct 16-digit hex value, so a partly copied file
    // cannot match the stored one.
    for (int i = 0; i < 20'000; ++i)
        rows.append({QStringLiteral("DCIM/IMG_%1.CR3").arg(i), 25'000'000 + i,
                     QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'))});
    const OffloadRecord record = transfer(QStringLiteral("Wedding"), 0);
    history.addRecord(record, rows);
    HistoryView view(history);
    const QString target = folder.path() + QStringLiteral("/out.csv");
    dialogs.chooseNext(target);
    view.saveManifest(record);
    uitest::ScriptedDialogs::settle();
    // After the save settles, waiting for the store's writes makes the stored manifest complete
    // before it is read for comparison.
    history.waitForWrites();
    const QByteArray stored = readFile(history.manifestPath(record.id));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(readFile(target) == stored); // too long to print
    // No manifest write is still pending for this record once the writes have drained.
    EXPECT_FALSE(history.queuedManifest(record.id));
}

TEST_F(HistoryViewTest, ManySavesAreWholeFilesAndNeverTheHistorysOwn)
{
    const OffloadRecord record = transfer(QStringLiteral("Wedding"), 0);
    // The entry name contains a comma and a space; the report check further down looks for it as
    // written.
    history.addRecord(record, {{QStringLiteral("DCIM/a, b.cr3"), 25, QStringLiteral("0123")}});
    // The manifest is written in the background, so waiting makes the stored bytes available to
    // compare against.
    history.waitForWrites();
    const QByteArray stored = readFile(history.manifestPath(record.id));
    ASSERT_FALSE(stored.isEmpty());
    HistoryView view(history);
    QWidget *row = rows(view).first();

    // The manifest, twice to the same place: the stored bytes each time.
    const QString target = folder.path() + QStringLiteral("/out.csv");
    {
        // Filling the target first with longer text means a save that overwrote without shortening
        // the file would leave a tail, and the equality check would fail.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("something much longer than the manifest that was there before");
    }
    for (int i = 0; i < 2; ++i) {
        dialogs.chooseNext(target);
        menuAction(row, QStringLiteral("Save file manifest (CSV)…"))->trigger();
        uitest::ScriptedDialogs::settle();
        EXPECT_EQ(readFile(target), stored);
    }
    // The suggested name is the record's folder name followed by " — manifest.csv".
    EXPECT_EQ(dialogs.requests().last().panel.suggestedName,
              QStringLiteral("Wedding — manifest.csv"));

    // Onto the stored manifest itself, or another file of the history: refused, nothing changes.
    auto *note = row->findChild<QLabel *>(QStringLiteral("exportNote"));
    // Three targets in turn: the record's own manifest, its record file, and a new file inside the
    // history folder. Each is tried first as a manifest save and then as a report save, and the
    // refusal note must show after each.
    for (const QString &own : {history.manifestPath(record.id), history.recordPath(record.id),
                               history.directory() + QStringLiteral("/new.csv")}) {
        dialogs.chooseNext(own);
        view.saveManifest(record);
        uitest::ScriptedDialogs::settle();
        EXPECT_TRUE(note->isVisibleTo(&view)) << own.toStdString();
        dialogs.chooseNext(own);
        view.saveReport(record);
        uitest::ScriptedDialogs::settle();
    }
    // The refusals left everything as it was. The manifest keeps its bytes, new.csv was never
    // made, no report was opened, and a fresh store over the same directory still reads exactly
    // one record.
    EXPECT_EQ(readFile(history.manifestPath(record.id)), stored);
    EXPECT_FALSE(QFileInfo::exists(history.directory() + QStringLiteral("/new.csv")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(HistoryStore(history.directory()).records().size(), 1);
    // Through a link into the history folder: refused too.
    QFile::link(history.manifestPath(record.id), folder.path() + QStringLiteral("/link.csv"));
    dialogs.chooseNext(folder.path() + QStringLiteral("/link.csv"));
    view.saveManifest(record);
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(readFile(history.manifestPath(record.id)), stored);
    uitest::saveScreenshot(view, QStringLiteral("History-refused"), QSize(620, 480));

    // The report: written whole, then opened; one that cannot be written is not opened.
    const QString report = folder.path() + QStringLiteral("/report.html");
    dialogs.chooseNext(report);
    QTest::mouseClick(row->findChild<AccentButtonStyle *>(QStringLiteral("reportButton")),
                      Qt::LeftButton);
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(dialogs.requests().last().panel.suggestedName,
              QStringLiteral("Wedding — transfer report.html"));
    // The report is HTML and carries the manifest's entry names as they are.
    EXPECT_TRUE(readFile(report).startsWith("<!doctype html>"));
    EXPECT_TRUE(readFile(report).contains("a, b.cr3"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(report)});
    // A save that succeeds hides the note left by the earlier refusal.
    EXPECT_FALSE(note->isVisibleTo(&view));
    // The "missing" subfolder does not exist, so the write fails. The opened count stays at 1 and
    // the note explains the failure.
    dialogs.chooseNext(folder.path() + QStringLiteral("/missing/report.html"));
    view.saveReport(record);
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("The report was not saved")));
    // A cancelled panel does nothing.
    dialogs.chooseNext(std::nullopt);
    view.saveReport(record);
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(opened.size(), 1);
    // No temporary file is left beside the saves.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(HistoryViewTest, LongHistoriesBuildOnlyTheCardsInView)
{
    QList<OffloadRecord> records;
    // Record i is i minutes older than record 0, so "Shoot 0" is newest and "Shoot 499" is oldest.
    for (int i = 0; i < 500; ++i)
        records.append(transfer(QStringLiteral("Shoot %1").arg(i), -i));
    // setRecords replaces the store's contents in one step, rather than through 500 separate adds.
    history.setRecords(records);
    HistoryView view(history);
    view.show();
    // Showing the view and processing events lays it out, so cards get built for the visible part
    // only.
    QCoreApplication::processEvents();
    const int screenful = view.builtRowCount();
    EXPECT_GT(screenful, 0);
    EXPECT_LT(screenful, 30);
    EXPECT_EQ(line(rows(view).first(), "folderLine"), QStringLiteral("Shoot 0"));
    // The scroll bar spans the whole list at once; its end shows the oldest record.
    auto *bar = view.findChild<QScrollArea *>(QStringLiteral("historyList"))->verticalScrollBar();
    // Moves through the list in twenty even steps to its end. The built count staying under four
    // screenfuls shows that cards leaving the view are released or reused, not kept.
    for (int step = 1; step <= 20; ++step) {
        bar->setValue(bar->maximum() * step / 20);
        QCoreApplication::processEvents();
        EXPECT_LT(view.builtRowCount(), 4 * screenful) << step;
    }
    QList<QWidget *> shown = rows(view);
    EXPECT_EQ(line(shown.last(), "folderLine"), QStringLiteral("Shoot 499"));
    // The cards follow one another down the column, each where the one before it ends.
    for (qsizetype i = 1; i < shown.size(); ++i) {
        // geometry().bottom() is inclusive, so the next card starts at bottom + 1, plus an 8-pixel
        // gap. mid(6) drops "Shoot " so the following card's number can be checked as one more.
        EXPECT_EQ(shown[i]->y(), shown[i - 1]->geometry().bottom() + 1 + 8);
        EXPECT_EQ(
            line(shown[i], "folderLine"),
            QStringLiteral("Shoot %1").arg(line(shown[i - 1], "folderLine").mid(6).toInt() + 1));
    }
    // A note under a card far down stays with its record as the list scrolls away and back.
    const OffloadRecord &last = history.records().last();
    // A save into the history folder is refused, which puts a note under the oldest record's card.
    dialogs.chooseNext(history.directory() + QStringLiteral("/new.csv"));
    view.saveManifest(last);
    uitest::ScriptedDialogs::settle();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QWidget *noted = rows(view).last();
    EXPECT_TRUE(noted->findChild<QLabel *>(QStringLiteral("exportNote"))->isVisibleTo(&view));
    // The note makes that card taller than a plain one. Laying cards out at a fixed height would
    // overlap them.
    EXPECT_GT(noted->height(), shown.first()->height());
    // Scrolling to the top and back lets the card for the last record be handed away and built
    // again. The note must come back with the record.
    bar->setValue(0);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    noted = rows(view).last();
    EXPECT_EQ(line(noted, "folderLine"), QStringLiteral("Shoot 499"));
    EXPECT_TRUE(noted->findChild<QLabel *>(QStringLiteral("exportNote"))->isVisibleTo(&view));
    // maximum plus pageStep is the full column height, so 18 pixels of margin follow the last
    // card, note included.
    EXPECT_EQ(noted->geometry().bottom() + 1 + 18, bar->maximum() + bar->pageStep());
    // A new record goes on top.
    bar->setValue(0);
    history.addRecord(transfer(QStringLiteral("Newest"), 600), {});
    EXPECT_EQ(line(rows(view).first(), "folderLine"), QStringLiteral("Newest"));
}

TEST_F(HistoryViewTest, TabWalksEveryRecordInOrderThroughALongHistory)
{
    // A keyboard walks the whole list, down and back up, although only the cards near the view
    // exist and they are handed from record to record as it scrolls.
    constexpr int kRecords = 40;
    QList<OffloadRecord> records;
    for (int i = 0; i < kRecords; ++i)
        records.append(transfer(QStringLiteral("Shoot %1").arg(i), -i));
    history.setRecords(records);
    HistoryView view(history);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto *close = view.findChild<QToolButton *>(QStringLiteral("closeButton"));
    // Starting on the close button makes the first Tab land on the first record's reveal button.
    close->setFocus(Qt::TabFocusReason);

    // Climbs from the focused widget to its enclosing card. Returns that card's folder name with
    // the control's object name, or two empty strings when focus is outside every card.
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        while (widget && widget->objectName() != QStringLiteral("historyRow"))
            widget = widget->parentWidget();
        return widget ? std::make_pair(line(widget, "folderLine"),
                                       QApplication::focusWidget()->objectName())
                      : std::make_pair(QString(), QString());
    };
    QStringList expected;
    // Three stops per record make 120 expected stops for 40 records, in row order.
    for (int i = 0; i < kRecords; ++i)
        for (const char *control : {"revealButton", "reportButton", "moreButton"})
            expected.append(QStringLiteral("Shoot %1 %2").arg(i).arg(QLatin1String(control)));
    // Presses the key once per expected stop and records where focus lands after each press.
    const auto walk = [&](Qt::Key key) {
        QStringList seen;
        for (int step = 0; step < expected.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            const auto [record, control] = focused();
            seen.append(record + QLatin1Char(' ') + control);
        }
        return seen;
    };
    EXPECT_EQ(walk(Qt::Key_Tab), expected);
    // The last control is on screen, inside the list's view.
    QWidget *last = QApplication::focusWidget();
    QWidget *viewport = view.findChild<QScrollArea *>(QStringLiteral("historyList"))->viewport();
    // After 120 Tabs, focus is on "Shoot 39 moreButton". The list must have scrolled so the
    // control sits wholly inside the viewport.
    EXPECT_TRUE(viewport->rect().contains(
        QRect(last->mapTo(viewport, QPoint(0, 0)), last->size())));
    uitest::saveScreenshot(view, QStringLiteral("History-tab-end"), QSize(620, 480));
    // Back up the same way, from the last record's "More" to the first record's "Show".
    expected.removeLast();
    std::reverse(expected.begin(), expected.end());
    expected.append(QStringLiteral(" closeButton"));
    QStringList back = walk(Qt::Key_Backtab);
    // Outside a card, focused() yields two empty strings, so the final entry is rewritten with the
    // actual focused object's name to compare as " closeButton".
    back.last() = QStringLiteral(" ") + QApplication::focusWidget()->objectName();
    EXPECT_EQ(back, expected);
}

TEST_F(HistoryViewTest, EachRowsButtonsSayWhichRecordTheyActOn)
{
    for (const OffloadRecord &record :
         {transfer(QStringLiteral("2026-07-13 Wedding"), 0),
          transfer(QStringLiteral("2026-07-14 Portraits"), 10), rename(true)})
        ASSERT_FALSE(history.addRecord(record, {}).has_value());
    HistoryView view(history);
    view.resize(620, 480);
    view.show();
    // Showing the view and processing events sizes the rows, so the walk below finds their
    // controls.
    QApplication::processEvents();
    const QList<uitest::FocusStop> stops = uitest::focusableControls(view);
    // sameNames lists names carried by more than one control. It must be empty because each row's
    // buttons name their own record.
    const QStringList same = uitest::sameNames(stops);
    EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();
    QStringList names;
    for (const uitest::FocusStop &stop : stops)
        names << stop.name;
    // Names quote the folder in curly quotes. The rename row is named by its folder name "Renamed
    // Holiday".
    for (const char *name :
         {"Show \u201c2026-07-13 Wedding\u201d in the file manager",
          "Report\u2026 on \u201c2026-07-13 Wedding\u201d",
          "More for \u201c2026-07-14 Portraits\u201d", "More for \u201cRenamed Holiday\u201d"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
}

} // namespace
