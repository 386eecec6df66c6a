// Cost of the download entries under a large download: one directory of
// 100,000 files fed through its entry and models, lookups, memory per file,
// and 10,000 top-level entries with their totals.
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>

#include <malloc.h>

#include <memory>

namespace {

// Feeds made-up download notifications to the progress models and measures what they cost in time
// and heap. runDirectory() plays the life of one directory in order: its names are accepted in
// batches, the listing is declared finished, then each file starts, receives its bytes and
// completes. The directory and memory benchmarks run it on a new model each round. The lookup
// benchmarks fill a model once and time only the search, and the last two work on 10,000 top-level
// entries. Wrong end states stop the program, so a broken feed cannot pass for a fast one.
constexpr int kFiles = 100000;
constexpr int kBatch = 1000;  // names per filesAccepted notification
constexpr qint64 kFileSize = 4096;
constexpr int kDataEventsPerFile = 10;

QStringList fileNames(int count)
{
    // A folder for every 1000 files: number 12345 becomes photos/012/img_012345.jpg.
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("photos/%1/img_%2.jpg").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')));
    return names;
}

// Accepts, lists, starts, feeds and completes every file of one directory.
void runDirectory(VtdlDownloadEntryModel& model, const QStringList& names, bool withWidget = false)
{
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("photos")));
    // Lives until this function returns, so the widget is gone before the caller deletes the
    // model.
    std::unique_ptr<VtdlDownloadEntryWidget> widget;
    if (withWidget)
        widget = std::make_unique<VtdlDownloadEntryWidget>(entry);
    emit entry->fileInformationDetermined(QStringLiteral("/srv/share"), QStringLiteral("photos"), -1, true);
    for (qsizetype first = 0; first < names.size(); first += kBatch) {
        // mid() cuts the last batch short when the count is no multiple of kBatch, which is why
        // the amounts below come from batch.size(). A full batch announces 4,096,000 bytes.
        const QStringList batch = names.mid(first, kBatch);
        emit entry->filesAccepted(0, kFileSize * batch.size(), quint64(batch.size()), batch);
    }
    emit model.filesListed(true);
    for (const QString& name : names) {
        emit entry->fileTransferStarted(name, kFileSize);
        // The first event also carries the remainder, so that the parts add up to the file size:
        // 4096 / 10 is 409 with 6 left, hence 415 + 9 * 409 = 4096.
        for (int i = 0; i < kDataEventsPerFile; ++i)
            emit entry->dataTransferred(kFileSize / kDataEventsPerFile + (i == 0 ? kFileSize % kDataEventsPerFile : 0));
        emit entry->fileTransferCompleted(name);
    }
    if (!entry->isCompleted())
        qFatal("directory did not complete");
}

void BM_DirectoryOf100kFiles(benchmark::State& state)
{
    const QStringList names = fileNames(kFiles);
    for (auto _ : state) {
        // On the heap, so that its deletion can be placed inside the paused stretch.
        auto* model = new VtdlDownloadEntryModel;
        // 0: no view; 1: table style (row updates on); 2: list style (an entry widget)
        model->setUpdatesEnabled(state.range(0) == 1);
        runDirectory(*model, names, state.range(0) == 2);
        state.PauseTiming();  // tearing down is not part of the feed
        delete model;
        state.ResumeTiming();
    }
    // Each file counts 13 events: its name in a batch, its start, its completion and 10 pieces of
    // data, 1,300,000 in all. The batched names are counted singly, not as notifications.
    state.counters["events"] = double(kFiles) * (3 + kDataEventsPerFile);
    state.counters["events_per_s"] =
        benchmark::Counter(double(kFiles) * (3 + kDataEventsPerFile), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DirectoryOf100kFiles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap held per file once the notification's name lists are gone.
void BM_MemoryPerFile(benchmark::State& state)
{
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto* model = new VtdlDownloadEntryModel;
        // The name list is a temporary and is freed at the end of this statement, before the
        // second reading. QString shares its data, so names the model still holds are counted.
        runDirectory(*model, fileNames(kFiles));
        const size_t after = mallinfo2().uordblks;
        // The model and its one entry are in this figure too, spread over 100,000 files.
        state.counters["bytes_per_file"] = double(after - before) / kFiles;
        state.PauseTiming();
        delete model;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryPerFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Finding a top-level item by its name must not depend on how many there are.
void BM_FindMappedEntry(benchmark::State& state)
{
    VtdlDownloadEntryModel model;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i)
        model.addEntry(QStringLiteral("item_%1").arg(i));
    // Taken from the middle, where a search from either end would have to pass half of the items.
    // The sizes grow tenfold from 10 to 100,000, and Complexity() fits a growth curve to the
    // times.
    const QString probe = QStringLiteral("item_%1").arg(count / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.findEntry(probe));
    state.SetComplexityN(count);
}
BENCHMARK(BM_FindMappedEntry)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

// The per-file lookup of a large directory.
void BM_FindFileProgress(benchmark::State& state)
{
    VtdlFileProgressModel files;
    const QStringList names = fileNames(int(state.range(0)));
    for (const QString& name : names)
        files.add(name, kFileSize, false);
    // The middle name again, for the same reason as in BM_FindMappedEntry.
    const QString probe = names.at(names.size() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(files.find(probe));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindFileProgress)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

// Times building and summing together: each round creates a model, adds the entries, gives each
// its size and takes the totals once.
void BM_TenThousandEntriesAndTotals(benchmark::State& state)
{
    for (auto _ : state) {
        auto* model = new VtdlDownloadEntryModel;
        for (int i = 0; i < 10000; ++i) {
            const QString name = QStringLiteral("item_%1.bin").arg(i);
            VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model->addEntry(name));
            emit entry->fileInformationDetermined(QStringLiteral("/srv/share"), name, 1000 + i, false);
        }
        const VtdlDownloadEntryModel::Totals totals = model->totals();
        benchmark::DoNotOptimize(totals.bytes_total);
        // Every entry was given its file information, so each must be counted as known.
        if (totals.files_known != 10000)
            qFatal("wrong totals");
        state.PauseTiming();
        delete model;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TenThousandEntriesAndTotals)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sum alone: the model is filled before the timed loop and does not change during it.
void BM_TotalsOfTenThousandEntries(benchmark::State& state)
{
    VtdlDownloadEntryModel model;
    for (int i = 0; i < 10000; ++i) {
        const QString name = QStringLiteral("item_%1.bin").arg(i);
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(name));
        emit entry->fileInformationDetermined(QStringLiteral("/srv/share"), name, 1000 + i, false);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(model.totals().bytes_total);
}
BENCHMARK(BM_TotalsOfTenThousandEntries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed. An
    // unset and an empty variable both give offscreen; any other value is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // As in a run without the debug log level.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
