#include "proxy/ProxyMain.h"

#include "platform/pipe.h"
#include "proxy/Faults.h"
#include "proxy/ProxySession.h"
#include "zrptpipc/diag.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace proxy {

namespace {

int usage() {
    std::fprintf(stderr, "usage: zrp-terminal-proxy --version | --app-name=NAME\n");
    return 2;
}

// The no-pipe fault can only be known before any client speaks, so it is read
// from the root named by ZRP_SERVER_ROOT.
bool no_pipe_fault() {
    const char* root = std::getenv("ZRP_SERVER_ROOT");
    if (!root || !*root) return false;
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Faults faults;
    faults.load(fd);
    close(fd);
    return faults.take("no-pipe");
}

}  // namespace

int proxy_main(int argc, char** argv) {
    if (argc != 2) return usage();
    std::string arg = argv[1];
    if (arg == "--version") {
        // The second line names the OpenSSL this proxy runs with, for the
        // client's about box.
        std::printf("%s\n%s\n", kBanner, OpenSSL_version(OPENSSL_VERSION));
        return 0;
    }
    const std::string app = "--app-name=";
    if (arg.compare(0, app.size(), app) != 0 || arg.size() == app.size()) return usage();
    signal(SIGPIPE, SIG_IGN);
    // The codec's trace lines go to standard output; the proxy keeps its own log.
    zrptpipc::trace_switch_off();
    if (no_pipe_fault()) {
        // Outlive the client's 30 s wait without ever making the socket.
        std::this_thread::sleep_for(std::chrono::seconds(31));
        return 1;
    }
    auto listener = platform::PipeListener::create();
    if (!listener) return 1;
    auto stream = listener->accept_client(std::chrono::seconds(30));
    if (!stream) return 1;
    listener.reset();  // the one client is served; nobody else may connect
    platform::PipeStream* s = stream.get();
    ProxySession session(
        [s](void* buf, std::size_t n) { return s->read_some(buf, n); },
        [s](const char* data, std::size_t n) {
            while (n > 0) {
                long w = s->write_some(data, n);
                if (w <= 0) return false;
                data += w;
                n -= static_cast<std::size_t>(w);
            }
            return true;
        });
    bool ended = session.serve();
    s->shutdown();
    return ended ? 0 : 1;
}

}  // namespace proxy
