// CPU use of a connected, idle proxy client, and the round-trip time of one
// command through the handler (request to the sender, response parked by the
// receiver), against an in-process peer over a socket pair.
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "support_fake_proxy.h"
#include "support_recorders.h"
#include "zrptpc/ZrpTerminalProxyClient.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

void quiet_log(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Connected {
    Connected()
    {
        qInstallMessageHandler(quiet_log);
        QString password;
        QFile key;
        conf.just_connect(settings, QStringLiteral("files.example.com"), QString(), password, key);
        auto stream = peer.client_stream();
        peer.start();
        client = zrptpc::ZrpTerminalProxyClient::create_on_stream(std::move(stream), zrptest::FakeProxy::kPid,
                                                                   u"Tessaly_Downloader", &conf, &session);
        client->connect(&connection);
    }
    zrptest::FakeProxy peer;
    zrptest::FakeSettings settings;
    fs::VtfsZrpSessionConfiguration conf;
    zrptest::RecordingSessionHandler session;
    zrptest::RecordingConnectionHandler connection;
    std::unique_ptr<zrptpc::ZrpTerminalProxyClient> client;
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Process CPU (client threads and the blocked peer) over 10 s of idling,
// as a percentage of one core.
void BM_ConnectedIdleCpu(benchmark::State& state)
{
    Connected c;
    for (auto _ : state) {
        const double before = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = (cpu_seconds() - before) / wall * 100.0;
    }
}
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

// One speed-limit command per iteration; the median of the single round
// trips is reported beside Google Benchmark's mean.
void BM_CommandRoundTrip(benchmark::State& state)
{
    Connected c;
    std::vector<double> samples;
    samples.reserve(200000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        c.client->notify_speed_limit(1048576);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    }
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
