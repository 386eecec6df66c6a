// Connects to a server root twice, each time through a new staged proxy, as
// a user launching the program twice would, and prints per connect its
// reason, whether the host-key question came and the fingerprint it named.
// The host-key test runs it as another user.
//   proxy_connect_twice <server root> <proxy log path>
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <cstdio>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <server root> <proxy log path>\n", argv[0]);
        return 2;
    }
    for (int i = 0; i < 2; ++i) {
        ProxyPeer peer(argv[1]);
        bool asked = false;
        std::string fingerprint = "-";
        peer.on_confirm = [&](const Message& m, Message& a) {
            if (m.id() != cmd::term::confirm::ctcf_known_host) return;
            std::u16string print;
            m.get_nts("KH3", &print);
            asked = true;
            fingerprint = utf8(print);
            a.set_bool("KHR1", true);
        };
        if (!peer.connected() || !peer.begin(argv[2])) {
            std::printf("no proxy\n");
            return 1;
        }
        const std::uint16_t reason = peer.connect(peer.create_terminal(), ServerTree::kSession);
        peer.end();
        std::printf("reason %u asked %d %s\n", reason, asked ? 1 : 0, fingerprint.c_str());
    }
    return 0;
}
