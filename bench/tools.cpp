// The tool windows: the history sheet over 2,000 records (from its creation to its first rows on
// screen) and the Rename tool over a folder of 5,000 files (one keystroke in the pattern field,
// preview included: goal under 16 ms, one frame; and the listing that runs off the main thread).

#include "app/RenameRunner.h"
#include "history/HistoryStore.h"
#include "ui/tools/HistoryView.h"
#include "ui/tools/RenameToolView.h"

#include "BenchMain.h"
#include "SampleRecords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kHistoryRecords = 2000;
constexpr int kFolderFiles = 5000;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench-tools: %s failed\n", what);
        std::exit(1);
    }
}

OffloadRecord transfer(int index)
{
    OffloadRecord record = bench::sampleTransfer(index);
    record.destinationPath = QDir::homePath() + QStringLiteral("/Shoots/") + record.folderName;
    if (index % 7 == 0)
        record.kind = QStringLiteral("rename");
    return record;
}

HistoryStore &history()
{
    static QTemporaryDir folder;
    static HistoryStore *const store = [] {
        auto *made = new HistoryStore(folder.path());
        for (int i = 0; i < kHistoryRecords; ++i)
            check(!made->addRecord(transfer(i), {{QStringLiteral("a.cr3"), 1, std::nullopt}}),
                  "writing the history");
        return new HistoryStore(folder.path()); // loaded from disk, as at start
    }();
    return *store;
}

// From the sheet's creation to its first rows painted.
void historyFirstRows(benchmark::State &state)
{
    HistoryStore &store = history();
    check(store.records().size() == kHistoryRecords, "loading the history");
    for (auto _ : state) {
        HistoryView view(store);
        view.show();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        view.close();
        state.ResumeTiming();
    }
    state.counters["records"] = kHistoryRecords;
}
BENCHMARK(historyFirstRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every card of the 2,000 built, batch after batch, as the list is dragged to its end again and
// again.
void historyAllRows(benchmark::State &state)
{
    HistoryStore &store = history();
    double longestTurn = 0;
    for (auto _ : state) {
        HistoryView view(store);
        view.show();
        auto *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
        while (view.builtRowCount() < kHistoryRecords) {
            QElapsedTimer turn;
            turn.start();
            bar->setValue(bar->maximum()); // the user drags to the end
            QCoreApplication::processEvents();
            longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        view.close();
        state.ResumeTiming();
    }
    // The longest the main thread was held by one batch: what scrolling meanwhile feels like.
    state.counters["longest_turn_ms"] = longestTurn;
}
BENCHMARK(historyAllRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const QString &renameFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        for (int i = 0; i < kFolderFiles; ++i) {
            const QString sub = folder.path() + QStringLiteral("/%1CANON").arg(100 + i / 1000);
            QDir().mkpath(sub);
            QFile file(sub + QStringLiteral("/IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')));
            check(file.open(QIODevice::WriteOnly), "writing the folder");
        }
        return folder.path();
    }();
    return path;
}

void renameListing(benchmark::State &state)
{
    const QString folder = renameFolder();
    qsizetype files = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(files = RenameRun::listFolderFiles(folder).size());
    if (files != kFolderFiles)
        std::fprintf(stderr, "listed %lld of %d in %s\n", static_cast<long long>(files),
                     kFolderFiles, qPrintable(folder));
    check(files == kFolderFiles, "listing the folder");
}
BENCHMARK(renameListing)->Unit(benchmark::kMillisecond);

// One character typed into the pattern field of a screen showing 5,000 files.
void renameKeystroke(benchmark::State &state)
{
    QTemporaryDir historyFolder;
    HistoryStore store(historyFolder.path());
    RenameRunner runner(store);
    RenameToolView view(runner);
    view.resize(720, 1100);
    view.show();
    QSignalSpy listed(&view, &RenameToolView::listed);
    view.setSource(QUrl::fromLocalFile(renameFolder()));
    check(listed.wait(30000) && view.files().size() == kFolderFiles, "listing on the screen");
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("patternField"));
    field->setText(QStringLiteral("{date:yyyyMMdd}_Trip_"));
    int typed = 0;
    for (auto _ : state) {
        field->insert(QString(QChar(u'a' + typed++ % 26)));
        QCoreApplication::processEvents(); // the repaint of the preview
        if (typed % 40 == 0) {
            state.PauseTiming();
            field->setText(QStringLiteral("{date:yyyyMMdd}_Trip_"));
            state.ResumeTiming();
        }
    }
    state.counters["files"] = kFolderFiles;
}
BENCHMARK(renameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runInApplication<QApplication>(argc, argv);
}
