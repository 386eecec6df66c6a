// Listing speed: the line parser alone, and a working directory of 10,000
// entries listed end to end (staged proxy → facade → VtdlListedFiles).
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "support_real_proxy.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Measures listing cost at two levels. The parser benchmarks build their lines before the timed
// loop and then parse each into a new VtfsZrpRemoteFile, so generating text is not in their times.
// The directory benchmark goes through a real session: it registers a VtdlListOperation with a
// queue, and a directly connected handler passes the entry count back to the timing thread through
// an atomic. Each benchmark switches debug messages off before it starts timing, and main()
// creates the QCoreApplication before any of them runs.
std::vector<std::u16string> lsLines()
{
    // Several shapes would trip a plain split on blanks: names with single and double spaces, a
    // numeric owner and group, a link with its arrow, and a device whose "1, 3" fills two fields
    // where the others have one size.
    return {
        u"drwxr-xr-x  4 root root 4096 2024-01-31 12:34:56.123456789 +0000 dir with space",
        u"-rw-r--r--  1   12 5678    6 2024-01-31 12:34:56.123456789 +0000 a b",
        u"-rw-r--r--  1 root root 1048576 2024-01-31 12:34:56.123456789 +0000 report final 2024.pdf",
        u"lrwxrwxrwx  1 root root   14 2024-02-01 08:09:10.500000000 +0000 my link -> my target file",
        u"-rw-r--r--  1 root root    3 2024-01-31 12:34:56.123456789 +0000 two  spaces",
        u"crw-r--r--  1 root root 1, 3 2024-01-31 12:34:56.123456789 +0000 chardev",
        u"-rw-r--r--  1 alice staff 123456789 2023-07-04 23:59:59.000000000 +0000 photos-0001.jpg",
        u"drwxr-xr-x  2 root root 4096 2024-01-31 12:34:56.123456789 +0000 sub",
    };
}

// 4096 lines of the shapes in lsLines(), their times spread over 256 minutes
// of one month (files of a prepared download are written close together).
std::vector<std::u16string> generatedLines()
{
    const std::vector<std::u16string> shapes = lsLines();
    std::vector<std::u16string> lines;
    for (int i = 0; i < 4096; ++i) {
        std::u16string line = shapes[std::size_t(i) % shapes.size()];
        const int minute = (i * 37) % 256;
        const QString stamp = QStringLiteral("2024-01-%1 %2:%3:%4")
                                  .arg(1 + minute / 60 % 28, 2, 10, QLatin1Char('0'))
                                  .arg(minute % 24, 2, 10, QLatin1Char('0'))
                                  .arg(minute % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        // The first "20" must be the start of the year. That holds for the present shapes, where
        // sizes and owners do not contain it and "2024.pdf" comes later; a new shape with a size
        // such as 2048 would be overwritten there. The 19 characters replaced run from the year to
        // the seconds, so the fraction and the zone stay.
        const std::size_t at = line.find(u"20");
        line.replace(at, 19, stamp.toStdU16String());
        lines.push_back(line);
    }
    return lines;
}

// Each round parses the next of `lines`, starting again after the last.
void parseInTurn(benchmark::State& state, const std::vector<std::u16string>& lines)
{
    // The lines must not be empty: the first one is read without a check, and the size is the
    // divisor that wraps the index.
    std::size_t i = 0;
    std::int32_t owner_state = 0;
    for (auto _ : state) {
        fs::VtfsZrpRemoteFile entry;
        entry.parse(lines[i], false, false, false, QString(), owner_state);
        // Uses the parsed name, so that the compiler cannot drop the parse as dead code.
        benchmark::DoNotOptimize(entry.name().size());
        i = (i + 1) % lines.size();
    }
    // One iteration is one line, so the reported items per second are lines per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseLsLine(benchmark::State& state)
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    const std::vector<std::u16string> lines = generatedLines();
    parseInTurn(state, lines);
}
BENCHMARK(BM_ParseLsLine);

// Worst case: every line in a minute of its own, so every line pays the
// time-zone conversion.
void BM_ParseLsLineEveryMinuteNew(benchmark::State& state)
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    // 3 years of 28 days of 1440 minutes give 120,960 lines, no two in the same minute. The month
    // follows the day (day 11 falls in December, day 12 in January), and no day exceeds 28, so
    // every date exists.
    std::vector<std::u16string> lines;
    // More minutes than the offset cache keeps, so that it never warms up.
    for (int year = 2021; year <= 2023; ++year)
    for (int day = 1; day <= 28; ++day)
        for (int minute = 0; minute < 1440; ++minute)
            lines.push_back(QStringLiteral("-rw-r--r--  1 root root 1048576 %5-%1-%2 %3:%4:07.123456789 +0000 "
                                           "report final.pdf")
                                .arg(1 + (day % 12), 2, 10, QLatin1Char('0'))
                                .arg(day, 2, 10, QLatin1Char('0'))
                                .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                .arg(minute % 60, 2, 10, QLatin1Char('0'))
                                .arg(year)
                                .toStdU16String());
    parseInTurn(state, lines);
}
BENCHMARK(BM_ParseLsLineEveryMinuteNew);

// A whole listing of 100,000 entries as the proxy writes it: files with
// names of every shape, some folders and links, times spread over a year
// with the zone's offset of each instant. One round parses every line.
std::vector<std::u16string> listingLines()
{
    // Names with blanks at either end, an arrow in an ordinary name and characters outside ASCII.
    // Since 6 does not divide 25, links get these names too: entry 75 is a link called "a -> b
    // 75".
    static const char16_t* const names[] = {u"photo %1.jpg", u"  leading %1", u"trailing %1  ", u"a -> b %1",
                                            u"report final %1.pdf", u"\u65e5\u672c %1.txt"};
    std::vector<std::u16string> lines;
    lines.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // Steps of 313 s put the last entry about 362 days after the first, so both the winter
        // offset +0100 and the summer offset +0200 occur. The plus sign below is fixed, which
        // suits only zones east of UTC.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1704067200 + qint64(i) * 313, QTimeZone("Europe/Berlin"));
        const int offset = when.offsetFromUtc() / 60;
        const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.123456789 ")) +
                              QStringLiteral("+%1%2").arg(offset / 60, 2, 10, QLatin1Char('0')).arg(offset % 60, 2, 10, QLatin1Char('0'));
        const QString name = QString::fromUtf16(names[i % 6]).arg(i);
        QString line;
        // Multiples of 50 are taken first, which leaves 25, 75, 125 and so on for the links: 2,000
        // folders, 2,000 links and 96,000 files. A link's size is the byte length of its target, 7
        // for "target " plus the name in UTF-8; for entry 75 that is 7 + 9 = 16.
        if (i % 50 == 0)
            line = QStringLiteral("drwxr-xr-x  2 alice staff      4096 %1 %2").arg(stamp, name);
        else if (i % 25 == 0)
            line = QStringLiteral("lrwxrwxrwx  1 alice staff        %3 %1 %2 -> target %2")
                       .arg(stamp, name).arg(7 + name.toUtf8().size());
        else
            line = QStringLiteral("-rw-r--r--  1 alice staff %3 %1 %2").arg(stamp, name).arg(i * 97 % 10000000, 9);
        lines.push_back(line.toStdU16String());
    }
    return lines;
}

void BM_ParseListing100k(benchmark::State& state)
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    const std::vector<std::u16string> lines = listingLines();
    for (auto _ : state) {
        // Set back for each round, so that every round starts like a new listing.
        std::int32_t owner_state = 0;
        std::size_t named = 0;
        for (const std::u16string& line : lines) {
            fs::VtfsZrpRemoteFile entry;
            entry.parse(line, false, false, false, QString(), owner_state);
            // Counting the names checks the parser and also keeps its results in use.
            named += entry.name().isEmpty() ? 0 : 1;
        }
        if (named != lines.size())
            state.SkipWithError("a line lost its name");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
}
BENCHMARK(BM_ParseListing100k)->Unit(benchmark::kMillisecond);

// One VtdlListOperation over a working directory of `range(0)` files.
void BM_ListWorkingDirectory(benchmark::State& state)
{
    // Checked before a session is built, so that a missing proxy shows as a skipped benchmark.
    if (fstest::stagedProxyPath().empty()) {
        state.SkipWithError("zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR");
        return;
    }
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    const int count = int(state.range(0));
    fstest::RealSession session;
    for (int i = 0; i < count; ++i)
        session.server.add_file(QStringLiteral("file %1 of the download.bin").arg(i, 5, 10, QLatin1Char('0')), 1);
    session.create_connected();
    // Declared after the session and therefore destroyed before it; the operations it runs use the
    // session's facade.
    VtdlSessionSequentialOperationQueue queue;
    for (auto _ : state) {
        auto* op = new VtdlListOperation(session.facade.get(), nullptr);
        // Zero means "not listed yet" to the wait below, so the directory needs at least one file.
        // It is atomic because the handler may run on another thread.
        std::atomic<std::size_t> listed{0};
        // The connection must be direct: this thread sleeps in the loops below without running an
        // event loop, so a queued call would not arrive. The handler stores the count before it
        // confirms and does not touch the variable again, which lets this thread go on to the next
        // round.
        QObject::connect(op, &VtdlListOperation::listPerformed, op,
                         [&listed](VtdlListOperation* o) {
                             listed = o->listed_files().files().size();
                             o->onConfirmed();
                         },
                         Qt::DirectConnection);
        // The previous round's operation leaves the queue just after its end.
        while (!queue.registerOperation(op))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (listed.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (listed.load() != std::size_t(count))
            state.SkipWithError("wrong number of entries");
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * count);
    queue.stop();
    queue.join();
}
BENCHMARK(BM_ListWorkingDirectory)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
