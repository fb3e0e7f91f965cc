// The tool windows: the history sheet over 2,000 records (from its creation to its first rows on
// screen, and dragged to its end: no turn of the event loop over 16 ms) and the Rename tool over
// a folder of 5,000 files (one keystroke in the pattern field, preview included: goal under
// 16 ms, one frame; and the listing that runs off the main thread).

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

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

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
        made->waitForWrites();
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

// Whether the card of the oldest record is on the screen.
bool lastCardShown(const HistoryView &view, const HistoryStore &store)
{
    const QUuid last = store.records().last().id;
    for (const QWidget *card : view.findChildren<QWidget *>(QStringLiteral("historyRow")))
        if (card->isVisible() && card->property("recordId").toUuid() == last)
            return true;
    return false;
}

// The list dragged by its scroll bar from the top to its very end, as a hand does: the thumb
// held down and moved a few points per mouse event, the events of each move handled before the
// next (painting included). Every turn of the event loop is timed; goal: none over 16 ms.
void historyDrag(benchmark::State &state)
{
    HistoryStore &store = history();
    std::vector<double> turns;
    for (auto _ : state) {
        HistoryView view(store);
        view.show();
        QCoreApplication::processEvents();
        auto *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
        bar->setSliderDown(true);
        // Six points of the track per mouse event: the content it stands for grows with the list.
        for (int moves = 0; moves < 100000; ++moves) {
            const int track = std::max(1, bar->height());
            const int step = std::max(1, int(qint64(bar->maximum() + bar->pageStep()) * 6 / track));
            if (bar->value() >= bar->maximum() && lastCardShown(view, store))
                break;
            QElapsedTimer turn;
            turn.start();
            bar->setSliderPosition(std::min(bar->maximum(), bar->value() + step));
            QCoreApplication::processEvents();
            turns.push_back(turn.nsecsElapsed() / 1e6);
        }
        bar->setSliderDown(false);
        check(bar->value() == bar->maximum() && lastCardShown(view, store), "dragging to the end");
        state.PauseTiming();
        view.close();
        state.ResumeTiming();
    }
    std::sort(turns.begin(), turns.end());
    const auto at = [&](double q) {
        return turns.empty() ? 0.0 : turns[size_t(q * (turns.size() - 1))];
    };
    state.counters["turns"] = double(turns.size());
    state.counters["median_turn_ms"] = at(0.5);
    state.counters["p99_turn_ms"] = at(0.99);
    state.counters["longest_turn_ms"] = turns.empty() ? 0.0 : turns.back();
    state.counters["over_16ms"] =
        double(std::count_if(turns.begin(), turns.end(), [](double t) { return t > 16; }));
}
BENCHMARK(historyDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
