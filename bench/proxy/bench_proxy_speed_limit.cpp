// How closely the proxy's transfer follows a speed limit: 8 MiB at 4 MiB/s
// against the 2 s it should take, and how soon a raised limit shows in the
// events of a running transfer.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

using namespace proxytest;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// 8 MiB at 4 MiB/s: the error against the 2 s it should take; then 1 MiB/s
// raised to 64 MiB/s while running: how long until the new rate shows in the
// events (the first report that moves more than the old rate could).
void BM_SpeedLimit(benchmark::State& state) {
    namespace cmd = zrptpipc::cmd;
    constexpr std::uint64_t MiB = 1024 * 1024;
    ServerTree tree;
    tree.add_file("limited.bin", 8 * MiB, 1);
    tree.add_file("changed.bin", 32 * MiB, 2);
    for (auto _ : state) {
        std::filesystem::remove_all(tree.dest);
        std::filesystem::create_directories(tree.dest);
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, 8 * 4 * MiB);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/limited.bin"});
        auto t0 = std::chrono::steady_clock::now();
        if (!term || !op || !peer.run(term, op)) {
            state.SkipWithError("limited transfer failed");
            break;
        }
        double limited = seconds_since(t0);
        peer.call(cmd::term::modify::ctmd_bwlimit, term, 0, [](Message& m) {
            m.set_uint64("BW1", 8 * MiB);
            m.set_uint64("BW2", 8 * MiB);
        });
        op = peer.create_transfer(term, tree.dest, {"/session/changed.bin"});
        peer.call(cmd::operation::start, term, op);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        auto changed = std::chrono::steady_clock::now();
        peer.call(cmd::term::modify::ctmd_bwlimit, term, 0, [](Message& m) {
            m.set_uint64("BW1", 8 * 64 * MiB);
            m.set_uint64("BW2", 8 * 64 * MiB);
        });
        for (bool working = true; working;) {
            auto w = peer.call(cmd::operation::is_working, term, op);
            if (!w || w->get_bool("OW1", &working) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The first 50 ms window after the change that moves more than twice
        // what 1 MiB/s allows.
        double latency = -1;
        bool bytes_event = false;
        std::vector<std::pair<double, std::uint64_t>> reports;
        for (const auto& v : peer.data(op)) {
            if (v.type == zrptpipc::type_id_uint32) bytes_event = v.number == 0x04200000;
            else if (v.type == zrptpipc::type_id_uint64 && bytes_event && v.arrived > changed)
                reports.emplace_back(std::chrono::duration<double>(v.arrived - changed).count(), v.number);
        }
        for (std::size_t i = 0; i < reports.size() && latency < 0; ++i) {
            std::uint64_t sum = 0;
            for (std::size_t k = i; k < reports.size() && reports[k].first < reports[i].first + 0.05; ++k)
                sum += reports[k].second;
            if (sum > 2 * MiB / 20) latency = reports[i].first;
        }
        peer.end();
        state.SetIterationTime(limited);
        state.counters["limited_s"] = limited;
        state.counters["limit_error_pct"] = (limited - 2.0) / 2.0 * 100;
        state.counters["change_latency_ms"] = latency * 1000;
    }
}

}  // namespace

BENCHMARK(BM_SpeedLimit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
