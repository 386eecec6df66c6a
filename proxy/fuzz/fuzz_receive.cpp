// libFuzzer entry: arbitrary bytes from the pipe into the proxy's receiving
// side (the codec's receive_message, command handling, connect, listings). Nothing may
// crash or leak. The session is kept off the disk: no log, known hosts,
// records or transfers; the server root is a small tree made here.
#include "proxy/ProxySession.h"
#include "zrptpipc/diag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = "/tmp/zrp-fuzz-root-" + std::to_string(getpid());
    for (const char* dir : {"", "/sessions", "/sessions/s", "/sessions/s/a", "/sessions/s/a/b c"})
        mkdir((root + dir).c_str(), 0700);
    if (FILE* f = std::fopen((root + "/sessions/s/a/f.txt").c_str(), "w")) {
        std::fputs("data", f);
        std::fclose(f);
    }
    setenv("ZRP_SERVER_ROOT", root.c_str(), 1);
    setenv("HOME", "/nonexistent", 1);
    unsetenv("XDG_CONFIG_HOME");
    zrptpipc::trace_switch_off();  // as the proxy runs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    proxy::ProxySession session(
        [&](void* buf, std::size_t n) -> long {
            // Small pieces, as a socket may deliver them.
            std::size_t take = std::min({n, size - pos, std::size_t{7}});
            std::memcpy(buf, data + pos, take);
            pos += take;
            return static_cast<long>(take);
        },
        [](const char*, std::size_t) { return true; }, false);
    session.serve();
    return 0;
}
