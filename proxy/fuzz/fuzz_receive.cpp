// libFuzzer entry: arbitrary bytes from the pipe into the proxy's receiving
// side (message reader and command handling). Nothing may crash or leak.
#include "proxy/ProxySession.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Connect requests find no server, so they end at once and touch no files.
    setenv("ZRP_SERVER_ROOT", "/nonexistent/zrp-fuzz-root", 1);
    setenv("HOME", "/nonexistent", 1);
    unsetenv("XDG_CONFIG_HOME");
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
