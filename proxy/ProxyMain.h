// Start modes of the proxy: the banner and the connection mode.
#pragma once

namespace proxy {

constexpr const char* kBanner = "zrp-terminal-proxy 1.0.0 / ZRP 5.0.1 RoMT 3.2 (x86_64)";

int proxy_main(int argc, char** argv);

}  // namespace proxy
