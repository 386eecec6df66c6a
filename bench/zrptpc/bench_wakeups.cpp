// Wake-ups and start-up of the client's threads against the real staged
// proxy: the session and download queues, the open and download operations,
// the facade and the proxy client (everything below the window).
//
// Prints, as medians of several runs:
// - start: proxy start to connect success (the facade's create and connect);
// - suspended: context switches per second of this process's threads (all
//   but the main thread, which only sleeps here) while connected, with both
//   queues idle after a download was suspended;
// - limited: the same while a download runs under a speed limit (1 MB/s,
//   or the second argument in bytes per second);
// and the proxy's own switches per second beside them.
// Switches are read from /proc/<pid>/task/*/status (voluntary and
// involuntary): each is one wake-up of a thread.
#include "bench/bench_process.h"
#include "fs/VtfsZrpFileSystem.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlOpenOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "support_real_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

long long switches_of(const std::string& status_path)
{
    std::ifstream in(status_path);
    std::string key;
    long long total = 0;
    while (in >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            long long n = 0;
            in >> n;
            total += n;
        }
    }
    return total;
}

// Switches of every thread of `pid` except `skip_tid`.
long long switches(pid_t pid, pid_t skip_tid)
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid.toInt() == skip_tid)
            continue;
        total += switches_of(tasks.filePath(tid).toStdString() + "/status");
    }
    return total;
}

struct Rates {
    double client = 0, proxy = 0;
};

// Per-thread switches of this process, for VTDL_BENCH_THREADS=1.
std::map<int, long long> per_thread()
{
    std::map<int, long long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out[tid.toInt()] = switches_of(tasks.filePath(tid).toStdString() + "/status");
    return out;
}

Rates measure(pid_t proxy, std::chrono::milliseconds span)
{
    const bool detail = qEnvironmentVariableIntValue("VTDL_BENCH_THREADS") == 1;
    const std::map<int, long long> before = detail ? per_thread() : std::map<int, long long>();
    const pid_t self = ::getpid();
    const pid_t main_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    const long long c0 = switches(self, main_tid), p0 = proxy > 0 ? switches(proxy, -1) : 0;
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long c1 = switches(self, main_tid), p1 = proxy > 0 ? switches(proxy, -1) : 0;
    if (detail) {
        for (const auto& [tid, count] : per_thread()) {
            const auto it = before.find(tid);
            const long long delta = count - (it == before.end() ? 0 : it->second);
            if (delta > 0) {
                QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
                const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
                std::printf("  thread %d %s: %.1f/s\n", tid, name.constData(), static_cast<double>(delta) / seconds);
            }
        }
    }
    return {static_cast<double>(c1 - c0) / seconds, static_cast<double>(p1 - p0) / seconds};
}

// The queues and operations of one download, as the controller drives them.
struct Session {
    fstest::RealSession s;
    VtdlSessionSequentialOperationQueue session_queue;
    VtdlSessionSequentialOperationQueue download_queue;
    QObject owner;

    double connect_ms = 0;

    void connect()
    {
        s.server.add_file(QStringLiteral("big"), 64ll * 1024 * 1024);
        const auto start = Clock::now();
        s.create();
        auto* open = new VtdlOpenOperation(s.facade.get(), true, &owner);
        std::atomic<bool> performed{false};
        QObject::connect(open, &VtdlOpenOperation::openPerformed, open, [&](VtdlOpenOperation* op) {
            performed.store(true);
            op->onConfirmed();
        }, Qt::DirectConnection);
        session_queue.registerOperation(open);
        while (!performed.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        connect_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    VtdlDownloadOperation* download(std::int64_t limit)
    {
        s.facade->notify_speed_limit(limit, QString::number(limit).toStdU16String());
        QDir(s.server.destination()).removeRecursively();
        QDir().mkpath(s.server.destination());
        auto* op = new VtdlDownloadOperation(s.facade.get(), &owner);
        op->add_source(QStringLiteral("big"));
        op->set_destination(s.server.destination());
        QObject::connect(op, &VtdlDownloadOperation::downloadPerformed, op, &VtdlDownloadOperation::onFinished,
                         Qt::DirectConnection);
        download_queue.registerOperation(op);
        return op;
    }
};



}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    if (fstest::stagedProxyPath().empty()) {
        std::fprintf(stderr, "the staged proxy is missing\n");
        return 1;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    // The speed limit of the limited phase, bytes per second.
    const long long limit = argc > 2 ? std::atoll(argv[2]) : 1024 * 1024;
    std::vector<double> start_ms, idle_client, idle_proxy, limited_client, limited_proxy;
    for (int run = 0; run < runs; ++run) {
        Session session;
        session.connect();
        start_ms.push_back(session.connect_ms);
        const pid_t proxy = bench::child_pid();

        VtdlDownloadOperation* op = session.download(limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Rates limited = measure(proxy, std::chrono::seconds(2));
        limited_client.push_back(limited.client);
        limited_proxy.push_back(limited.proxy);

        op->request_stop();
        while (session.download_queue.canPerformOperationAsForeground(op) == false)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const Rates idle = measure(proxy, std::chrono::seconds(3));
        idle_client.push_back(idle.client);
        idle_proxy.push_back(idle.proxy);

        session.download_queue.stop();
        session.session_queue.stop();
        session.download_queue.join();
        session.session_queue.join();
        session.s.facade->close();
        std::printf("run %d: start %.1f ms, suspended %.1f/s (proxy %.1f/s), limited %.1f/s (proxy %.1f/s)\n", run,
                    session.connect_ms, idle.client, idle.proxy, limited.client, limited.proxy);
        std::fflush(stdout);
    }
    std::printf("median: start %.1f ms; suspended %.1f wake-ups/s (proxy %.1f/s); limit %lld B/s %.1f wake-ups/s "
                "(proxy %.1f/s)\n",
                bench::median(start_ms), bench::median(idle_client), bench::median(idle_proxy), limit,
                bench::median(limited_client), bench::median(limited_proxy));
    return 0;
}
