// Transfer speed of the proxy against cp of the same data in the same run:
// one 1 GiB file (against cp) and a tree of 10,000 files of 16 KiB (against
// cp -r). Counters: seconds of each, the ratio cp time / proxy time (1 = as
// fast as cp) and the proxy's CPU time. Data lives in /tmp and is removed.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <sstream>
#include <unistd.h>

using namespace proxytest;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User plus system time of a running process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double run_cp(const std::vector<std::string>& args) {
    auto t0 = std::chrono::steady_clock::now();
    if (!platform::run_and_capture("/bin/cp", args, std::chrono::minutes(10))) return -1;
    return seconds_since(t0);
}

void fill(ServerTree& tree, bool big) {
    if (big) {
        // 1 GiB of incompressible data, written in pieces.
        std::string path = tree.session + "/big.bin";
        std::ofstream out(path, std::ios::binary);
        std::mt19937_64 gen(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 1024; ++i) {
            for (auto& v : block) v = gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    } else {
        for (int d = 0; d < 100; ++d)
            for (int f = 0; f < 100; ++f)
                tree.add_file("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat", 16 * 1024,
                              static_cast<unsigned>(d * 100 + f));
    }
    sync();
}

void compare(benchmark::State& state, bool big) {
    ServerTree tree;
    fill(tree, big);
    const std::string source = big ? "big.bin" : "tree";
    for (auto _ : state) {
        std::filesystem::remove_all(tree.dest);
        std::filesystem::create_directories(tree.dest);
        std::filesystem::create_directories(tree.base + "/cp");
        double cp = big ? run_cp({tree.session + "/big.bin", tree.base + "/cp/big.bin"})
                        : run_cp({"-r", tree.session + "/tree", tree.base + "/cp/"});
        std::filesystem::remove_all(tree.base + "/cp");
        ProxyPeer peer(tree.root);
        peer.count_only(true);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/" + source});
        double cpu0 = cpu_seconds(peer.pid());
        auto t0 = std::chrono::steady_clock::now();
        bool ok = term && op && peer.run(term, op, 600000);
        double proxy = seconds_since(t0);
        double cpu = cpu_seconds(peer.pid()) - cpu0;
        peer.end();
        if (!ok || cp <= 0) {
            state.SkipWithError("transfer or cp failed");
            break;
        }
        state.SetIterationTime(proxy);
        state.counters["cp_s"] = cp;
        state.counters["proxy_s"] = proxy;
        state.counters["ratio_vs_cp"] = cp / proxy;
        state.counters["proxy_cpu_s"] = cpu;
        state.counters["events"] = static_cast<double>(peer.data_count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (big ? (1ll << 30) : 10000ll * 16384));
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

void BM_BigFileAgainstCp(benchmark::State& state) { compare(state, true); }
void BM_TreeAgainstCpR(benchmark::State& state) { compare(state, false); }

}  // namespace

BENCHMARK(BM_SpeedLimit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigFileAgainstCp)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeAgainstCpR)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
