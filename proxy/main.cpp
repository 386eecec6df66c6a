// zrp-terminal-proxy: serves one client on the pipe of PLATFORM conventions.
#include "proxy/ProxyMain.h"

int main(int argc, char** argv) { return proxy::proxy_main(argc, argv); }
