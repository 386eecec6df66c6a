// What keeping the record costs as the number of files grows: a tree of
// 100,000 files of 1 KiB from a folder server root, against cp -r of the same
// tree in the same run. Counters: seconds of each, the ratio cp time / proxy
// time, the proxy's CPU time and the bytes it wrote to its records folder.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace proxytest;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Bytes a process wrote so far (its I/O accounting).
double written_bytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    double value = 0;
    while (in >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

double cpu_seconds(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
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

void BM_RecordOf100kFiles(benchmark::State& state) {
    ServerTree tree;
    const std::string block(1024, 'r');
    for (int d = 0; d < 400; ++d) {
        const std::string dir = tree.session + "/tree/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < 250; ++f) {
            std::ofstream out(dir + "/f" + std::to_string(f) + ".dat", std::ios::binary);
            out << block;
        }
    }
    sync();
    for (auto _ : state) {
        std::filesystem::remove_all(tree.dest);
        std::filesystem::create_directories(tree.dest);
        std::filesystem::create_directories(tree.base + "/cp");
        auto c0 = std::chrono::steady_clock::now();
        const bool copied =
            platform::run_and_capture("/bin/cp", {"-r", tree.session + "/tree", tree.base + "/cp/"}, std::chrono::minutes(10))
                .has_value();
        const double cp = seconds_since(c0);
        std::filesystem::remove_all(tree.base + "/cp");
        ProxyPeer peer(tree.root);
        peer.count_only(true);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"});
        const double cpu0 = cpu_seconds(peer.pid()), written0 = written_bytes(peer.pid());
        auto t0 = std::chrono::steady_clock::now();
        bool ok = term && op && peer.run(term, op, 600000);
        const double proxy = seconds_since(t0);
        const double cpu = cpu_seconds(peer.pid()) - cpu0;
        // Everything the proxy wrote beyond the files' own bytes: records, events on the pipe.
        const double overhead = written_bytes(peer.pid()) - written0 - 100000.0 * 1024;
        peer.end();
        if (!ok || !copied) {
            state.SkipWithError("transfer or cp failed");
            break;
        }
        state.SetIterationTime(proxy);
        state.counters["cp_s"] = cp;
        state.counters["proxy_s"] = proxy;
        state.counters["ratio_vs_cp"] = cp / proxy;
        state.counters["proxy_cpu_s"] = cpu;
        state.counters["written_besides_files_MB"] = overhead / 1e6;
    }
}

}  // namespace

BENCHMARK(BM_RecordOf100kFiles)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
