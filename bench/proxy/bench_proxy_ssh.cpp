// The proxy against other SSH clients, all reading from one sshd on loopback
// started by the benchmark, with the same cipher: one 1 GiB file and 10,000
// files of 16 KiB (against sftp -r, scp -r, scp -O -r and, where installed,
// rclone copy --transfers 8 and lftp mirror --parallel=8; every copy is
// compared with the source by diff -r). Counters: seconds of each (medians),
// the ratio of the fastest OpenSSH client's and of the fastest peer's time to
// the proxy's (1 = as fast), the proxy's CPU time. VTDL_INSTALL_DIR, when
// set, names the folder of the proxy to run (default: this build's).
//
// The big file: in every round, one after the other, sftp, the proxy on its
// main connection only (streams=1), the proxy on its default streams, and
// where installed (bench/proxy/setup-peers) rclone with its multi-thread
// streams and lftp's pget on as many; each result is checked byte-identical
// to the source, and the counters are the medians of the rounds.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace proxytest;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User plus system time of a running process, in seconds.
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

const char* const kCiphers[] = {"aes128-ctr", "aes128-gcm@openssh.com"};

void fill(SshSession& s, bool big) {
    if (big) {
        std::ofstream out(s.session + "/big.bin", std::ios::binary);
        std::mt19937_64 gen(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 1024; ++i) {
            for (auto& v : block) v = gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    } else {
        for (int d = 0; d < 100; ++d)
            for (int f = 0; f < 100; ++f)
                s.add_file("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat", 16 * 1024,
                           static_cast<unsigned>(d * 100 + f));
    }
    sync();
}

// True when the tree `copy` holds exactly what `source` holds, byte for byte.
bool same_tree(const std::string& source, const std::string& copy) {
    return Sshd::run({"/usr/bin/diff", "-r", "-q", source, copy}) == 0;
}

// Runs `argv` into a fresh `into`; its seconds, or -1 when it failed or
// `same` finds the copy not byte-identical to the source.
double timed_run(const std::vector<std::string>& argv, const std::string& into, const std::function<bool()>& same) {
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(into);
    auto t0 = std::chrono::steady_clock::now();
    const int rc = Sshd::run(argv);
    const double t = seconds_since(t0);
    const bool ok = rc == 0 && same();
    std::filesystem::remove_all(into);
    return ok ? t : -1;
}

// The tree `source` of the session, copied by `argv` into `into`/`source`.
double timed_tree_copy(const SshSession& s, const std::vector<std::string>& argv, const std::string& source,
                       const std::string& into) {
    return timed_run(argv, into, [&] { return same_tree(s.session + "/" + source, into + "/" + source); });
}

// One OpenSSH client run into a fresh folder; its seconds or -1.
double openssh(const SshSession& s, const std::string& program, const std::vector<std::string>& options,
               const std::string& cipher, const std::string& source, const std::string& into) {
    std::vector<std::string> argv = {program, "-q", "-i", s.sshd.identity(), "-c", cipher,
                                     "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                                     "-o", "UserKnownHostsFile=/dev/null", "-P", std::to_string(s.sshd.port())};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(s.sshd.user() + "@127.0.0.1:" + s.session + "/" + source);
    argv.push_back(into + "/");
    return timed_tree_copy(s, argv, source, into);
}

constexpr int kStreams = 4;  // the proxy's default, given to the peers too
constexpr int kTreeParallel = 8;  // the walk's channels, given to the tree peers

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One file copied by `argv` into `into`, checked against `source_sha`.
double timed_copy(const std::vector<std::string>& argv, const std::string& into, const std::string& file,
                  const std::string& source_sha) {
    return timed_run(argv, into, [&] { return sha256_file(into + "/" + file) == source_sha; });
}

std::vector<std::string> sftp_command(const SshSession& s, const std::string& cipher, const std::string& into) {
    return {"/usr/bin/sftp", "-q", "-i", s.sshd.identity(), "-c", cipher, "-o", "BatchMode=yes",
            "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-P", std::to_string(s.sshd.port()),
            s.sshd.user() + "@127.0.0.1:" + s.session + "/big.bin", into + "/"};
}

// rclone from a config-less remote, its multi-thread streams on from the start.
std::vector<std::string> rclone_command(const SshSession& s, const std::string& cipher, const std::string& into) {
    return {"/usr/bin/rclone", "copy", "-q", "--config", s.base + "/rclone.conf",
            ":sftp,host=127.0.0.1,port=" + std::to_string(s.sshd.port()) + ",user=" + s.sshd.user() +
                ",key_file=" + s.sshd.identity() + ",ciphers=" + cipher + ",disable_hashcheck=true:" + s.session +
                "/big.bin",
            into, "--multi-thread-streams", std::to_string(kStreams), "--multi-thread-cutoff", "64M"};
}

// lftp's segmented get over its sftp, through ssh with the same cipher.
std::vector<std::string> lftp_command(const SshSession& s, const std::string& cipher, const std::string& into) {
    const std::string ssh = "ssh -a -x -i " + s.sshd.identity() + " -c " + cipher +
                            " -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null";
    return {"/usr/bin/lftp", "-u", s.sshd.user() + ",", "-p", std::to_string(s.sshd.port()), "-e",
            "set sftp:connect-program '" + ssh + "'; pget -n " + std::to_string(kStreams) + " " + s.session +
                "/big.bin -o " + into + "/big.bin; quit",
            "sftp://127.0.0.1"};
}

// One transfer of `source` by the proxy on `streams` into a fresh s.dest
// (left there to be checked); its seconds (-1: failed) and its CPU seconds.
std::pair<double, double> proxy_copy(SshSession& s, const std::string& cipher, int streams, const std::string& source) {
    s.write_ini("ciphers=" + cipher + "\nstreams=" + std::to_string(streams) + "\n");
    std::filesystem::remove_all(s.dest);
    std::filesystem::create_directories(s.dest);
    ProxyPeer peer("");
    peer.count_only(true);
    std::uint16_t term = s.open(peer);
    std::uint16_t op = term ? peer.create_transfer(term, s.dest, {"/session/" + source}) : 0;
    double cpu0 = cpu_seconds(peer.pid());
    auto t0 = std::chrono::steady_clock::now();
    const bool ran = op && peer.run(term, op, 600000);
    const auto result = ran ? peer.result(term, op) : decltype(peer.result(term, op)){};
    const bool ok = ran && result.second == 0;
    const double t = seconds_since(t0), cpu = cpu_seconds(peer.pid()) - cpu0;
    if (!ok)
        std::fprintf(stderr, "proxy: transfer of %s %s (exit %u, reason 0x%X)\n", source.c_str(),
                     !term ? "not connected" : !op ? "not created" : !ran ? "did not end" : "failed",
                     static_cast<unsigned>(result.first), static_cast<unsigned>(result.second));
    peer.end();
    return {ok ? t : -1, cpu};
}

// The big file by the proxy, checked byte-identical (-1 when not).
std::pair<double, double> proxy_big_file(SshSession& s, const std::string& cipher, int streams,
                                         const std::string& source_sha) {
    auto [t, cpu] = proxy_copy(s, cipher, streams, "big.bin");
    if (sha256_file(s.dest + "/big.bin") != source_sha) t = -1;
    std::filesystem::remove_all(s.dest);
    return {t, cpu};
}

void big_file(benchmark::State& state) {
    const std::string cipher = kCiphers[state.range(0)];
    SshSession s;
    if (!s.sshd.running()) {
        state.SkipWithError("sshd did not start");
        return;
    }
    fill(s, true);
    write_file(s.base + "/rclone.conf", "");
    const std::string sha = sha256_file(s.session + "/big.bin");
    const std::string other = s.base + "/other";
    using Command = std::vector<std::string> (*)(const SshSession&, const std::string&, const std::string&);
    std::vector<std::pair<std::string, Command>> peers = {{"sftp_s", sftp_command}};
    if (access("/usr/bin/rclone", X_OK) == 0) peers.emplace_back("rclone_s", rclone_command);
    if (access("/usr/bin/lftp", X_OK) == 0) peers.emplace_back("lftp_pget_s", lftp_command);
    std::map<std::string, std::vector<double>> times;
    bool failed = false;
    for (auto _ : state) {
        for (const auto& [name, command] : peers) {
            const double t = timed_copy(command(s, cipher, other), other, "big.bin", sha);
            failed |= t < 0;
            times[name].push_back(t);
        }
        const auto [one, one_cpu] = proxy_big_file(s, cipher, 1, sha);
        const auto [many, many_cpu] = proxy_big_file(s, cipher, kStreams, sha);
        failed |= one < 0 || many < 0;
        times["proxy_1_stream_s"].push_back(one);
        times["proxy_s"].push_back(many);
        times["proxy_cpu_s"].push_back(many_cpu);
        times["proxy_1_stream_cpu_s"].push_back(one_cpu);
        state.SetIterationTime(std::max(many, 0.0));
    }
    if (failed) state.SkipWithError("a transfer failed or was not byte-identical");
    std::map<std::string, double> medians;
    for (const auto& [name, v] : times) medians[name] = state.counters[name] = median(v);
    const double proxy = medians["proxy_s"];
    if (proxy > 0) {
        state.counters["sftp_over_proxy"] = medians["sftp_s"] / proxy;
        if (medians.count("rclone_s")) state.counters["rclone_over_proxy"] = medians["rclone_s"] / proxy;
        if (medians.count("lftp_pget_s")) state.counters["lftp_over_proxy"] = medians["lftp_pget_s"] / proxy;
        state.counters["one_stream_over_proxy"] = medians["proxy_1_stream_s"] / proxy;
    }
    state.SetLabel(cipher);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1ll << 30));
}

// rclone's copy of a tree with as many files in flight as the proxy's walk
// has channels.
std::vector<std::string> rclone_tree_command(const SshSession& s, const std::string& cipher,
                                             const std::string& source, const std::string& into) {
    return {"/usr/bin/rclone", "copy", "-q", "--config", s.base + "/rclone.conf",
            ":sftp,host=127.0.0.1,port=" + std::to_string(s.sshd.port()) + ",user=" + s.sshd.user() +
                ",key_file=" + s.sshd.identity() + ",ciphers=" + cipher + ",disable_hashcheck=true:" + s.session +
                "/" + source,
            into + "/" + source, "--transfers", std::to_string(kTreeParallel), "--checkers",
            std::to_string(2 * kTreeParallel)};
}

// lftp's mirror with parallel transfers over its sftp.
std::vector<std::string> lftp_tree_command(const SshSession& s, const std::string& cipher, const std::string& source,
                                           const std::string& into) {
    const std::string ssh = "ssh -a -x -i " + s.sshd.identity() + " -c " + cipher +
                            " -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null";
    return {"/usr/bin/lftp", "-u", s.sshd.user() + ",", "-p", std::to_string(s.sshd.port()), "-e",
            "set sftp:connect-program '" + ssh + "'; mirror --parallel=" + std::to_string(kTreeParallel) + " " +
                s.session + "/" + source + " " + into + "/" + source + "; quit",
            "sftp://127.0.0.1"};
}

void tree(benchmark::State& state) {
    const std::string cipher = kCiphers[state.range(0)];
    SshSession s;
    if (!s.sshd.running()) {
        state.SkipWithError("sshd did not start");
        return;
    }
    fill(s, false);
    write_file(s.base + "/rclone.conf", "");
    const std::string source = "tree";
    const std::string other = s.base + "/other";
    std::map<std::string, std::vector<double>> times;
    bool failed = false;
    for (auto _ : state) {
        std::map<std::string, double> peers;
        peers["sftp_s"] = openssh(s, "/usr/bin/sftp", {"-r"}, cipher, source, other);
        peers["scp_s"] = openssh(s, "/usr/bin/scp", {"-r"}, cipher, source, other);
        peers["scp_O_s"] = openssh(s, "/usr/bin/scp", {"-O", "-r"}, cipher, source, other);
        if (access("/usr/bin/rclone", X_OK) == 0)
            peers["rclone_s"] = timed_tree_copy(s, rclone_tree_command(s, cipher, source, other), source, other);
        if (access("/usr/bin/lftp", X_OK) == 0)
            peers["lftp_mirror_s"] = timed_tree_copy(s, lftp_tree_command(s, cipher, source, other), source, other);
        const auto [proxy, cpu] = proxy_copy(s, cipher, kStreams, source);
        const bool same = proxy > 0 && same_tree(s.session + "/" + source, s.dest + "/" + source);
        std::filesystem::remove_all(s.dest);
        peers["proxy_s"] = same ? proxy : -1;
        for (const auto& [name, t] : peers) {
            if (t < 0) std::fprintf(stderr, "tree: %s failed or its copy differs\n", name.c_str());
            failed |= t < 0;
            times[name].push_back(t);
        }
        times["proxy_cpu_s"].push_back(cpu);
        state.SetIterationTime(std::max(proxy, 0.0));
    }
    if (failed) state.SkipWithError("a transfer failed or was not byte-identical");
    std::map<std::string, double> medians;
    for (const auto& [name, v] : times) medians[name] = state.counters[name] = median(v);
    double fastest_openssh = 1e9, fastest = 1e9;
    for (const auto& [name, t] : medians) {
        if (name.rfind("proxy", 0) == 0 || t <= 0) continue;
        fastest = std::min(fastest, t);
        if (name.rfind("sftp", 0) == 0 || name.rfind("scp", 0) == 0) fastest_openssh = std::min(fastest_openssh, t);
    }
    const double proxy = medians["proxy_s"];
    if (proxy > 0) {
        state.counters["ratio_vs_fastest_openssh"] = fastest_openssh / proxy;
        state.counters["ratio_vs_fastest_peer"] = fastest / proxy;
    }
    state.SetLabel(cipher);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10000ll * 16384);
}

// The proxy's peak resident memory so far, in MiB (VmHWM).
double peak_mib(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return -1;
}

// 100,000 files of 1 KiB in 10 folders, the proxy alone (the peers take
// minutes): its seconds, the seconds from the transfer's start until the
// first file is in the destination (median, least and most of the runs),
// and its peak memory.
void many_files(benchmark::State& state) {
    SshSession s;
    if (!s.sshd.running()) {
        state.SkipWithError("sshd did not start");
        return;
    }
    s.write_ini("ciphers=aes128-gcm@openssh.com\n");
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 10000; ++f)
            s.add_file("many/d" + std::to_string(d) + "/f" + std::to_string(f), 1024, static_cast<unsigned>(d * 10000 + f));
    sync();
    std::vector<double> seconds, first, peak;
    bool failed = false;
    for (auto _ : state) {
        std::filesystem::remove_all(s.dest);
        std::filesystem::create_directories(s.dest);
        ProxyPeer peer("");
        peer.count_only(true);
        std::uint16_t term = s.open(peer);
        std::uint16_t op = term ? peer.create_transfer(term, s.dest, {"/session/many"}) : 0;
        std::atomic<bool> done{false};
        double first_file = -1;
        auto t0 = std::chrono::steady_clock::now();
        // A look every millisecond is exact enough for a figure in tenths of a second.
        std::thread watch([&] {
            const std::string folder = s.dest + "/many/d0";
            while (!done) {
                std::error_code ec;
                if (std::filesystem::directory_iterator(folder, ec) != std::filesystem::directory_iterator()) {
                    first_file = seconds_since(t0);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        bool ok = op && peer.run(term, op, 600000) && peer.result(term, op).second == 0;
        const double t = seconds_since(t0);
        done = true;
        watch.join();
        peak.push_back(peak_mib(peer.pid()));
        peer.end();
        ok = ok && sha256_file(s.dest + "/many/d9/f9999") == sha256_file(s.session + "/many/d9/f9999");
        failed |= !ok;
        seconds.push_back(t);
        first.push_back(first_file);
        state.SetIterationTime(t);
    }
    if (failed) state.SkipWithError("a transfer failed");
    state.counters["proxy_s"] = median(seconds);
    state.counters["first_file_s"] = median(first);
    state.counters["first_file_min_s"] = *std::min_element(first.begin(), first.end());
    state.counters["first_file_max_s"] = *std::max_element(first.begin(), first.end());
    state.counters["proxy_peak_mib"] = median(peak);
}

void BM_SshBigFileAgainstPeers(benchmark::State& state) { big_file(state); }
void BM_SshManyFiles(benchmark::State& state) { many_files(state); }
void BM_SshTreeAgainstPeers(benchmark::State& state) { tree(state); }

}  // namespace

BENCHMARK(BM_SshBigFileAgainstPeers)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SshManyFiles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SshTreeAgainstPeers)->Arg(0)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    // The proxy of this build unless another one is named.
    setenv("VTDL_INSTALL_DIR", VTDL_BENCH_STAGING_DIR, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
