// The proxy against OpenSSH's own clients, all reading from one sshd on
// loopback started by the benchmark, with the same cipher: one 1 GiB file
// (against sftp) and 10,000 files of 16 KiB (against sftp -r, scp -r and
// scp -O -r). Counters: seconds of each, the ratio of the fastest OpenSSH
// client's time to the proxy's (1 = as fast), the proxy's CPU time.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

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

// One OpenSSH client run into a fresh folder; its seconds or -1.
double openssh(const SshSession& s, const std::string& program, const std::vector<std::string>& options,
               const std::string& cipher, const std::string& source, const std::string& into) {
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(into);
    std::vector<std::string> argv = {program, "-q", "-i", s.sshd.identity(), "-c", cipher,
                                     "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                                     "-o", "UserKnownHostsFile=/dev/null", "-P", std::to_string(s.sshd.port())};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(s.sshd.user() + "@127.0.0.1:" + s.session + "/" + source);
    argv.push_back(into + "/");
    auto t0 = std::chrono::steady_clock::now();
    const int rc = Sshd::run(argv);
    const double t = seconds_since(t0);
    std::filesystem::remove_all(into);
    return rc == 0 ? t : -1;
}

void compare(benchmark::State& state, bool big) {
    const std::string cipher = kCiphers[state.range(0)];
    SshSession s;
    if (!s.sshd.running()) {
        state.SkipWithError("sshd did not start");
        return;
    }
    s.write_ini("ciphers=" + cipher + "\n");
    fill(s, big);
    const std::string source = big ? "big.bin" : "tree";
    const std::string other = s.base + "/openssh";
    for (auto _ : state) {
        std::map<std::string, double> clients;
        clients["sftp_s"] = openssh(s, "/usr/bin/sftp", big ? std::vector<std::string>{} : std::vector<std::string>{"-r"},
                                    cipher, source, other);
        if (!big) {
            clients["scp_s"] = openssh(s, "/usr/bin/scp", {"-r"}, cipher, source, other);
            clients["scp_O_s"] = openssh(s, "/usr/bin/scp", {"-O", "-r"}, cipher, source, other);
        }
        double fastest = 1e9;
        for (const auto& [name, t] : clients) {
            state.counters[name] = t;
            if (t > 0) fastest = std::min(fastest, t);
        }
        std::filesystem::remove_all(s.dest);
        std::filesystem::create_directories(s.dest);
        ProxyPeer peer("");
        peer.count_only(true);
        std::uint16_t term = s.open(peer);
        std::uint16_t op = term ? peer.create_transfer(term, s.dest, {"/session/" + source}) : 0;
        double cpu0 = cpu_seconds(peer.pid());
        auto t0 = std::chrono::steady_clock::now();
        bool ok = op && peer.run(term, op, 600000) && peer.result(term, op).second == 0;
        double proxy = seconds_since(t0);
        double cpu = cpu_seconds(peer.pid()) - cpu0;
        peer.end();
        if (!ok || fastest >= 1e9) {
            state.SkipWithError("a transfer failed");
            break;
        }
        state.SetIterationTime(proxy);
        state.counters["proxy_s"] = proxy;
        state.counters["ratio_vs_fastest_openssh"] = fastest / proxy;
        state.counters["proxy_cpu_s"] = cpu;
    }
    state.SetLabel(cipher);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (big ? (1ll << 30) : 10000ll * 16384));
}

void BM_SshBigFileAgainstSftp(benchmark::State& state) { compare(state, true); }
void BM_SshTreeAgainstSftpAndScp(benchmark::State& state) { compare(state, false); }

}  // namespace

BENCHMARK(BM_SshBigFileAgainstSftp)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SshTreeAgainstSftpAndScp)->Arg(0)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
