// The server's Ed25519 host key, kept in the server root as host_key (PEM,
// mode 0600) and generated on first use. A root prepared by another user
// (the demo's, made by root) may hold a key this user cannot read, or refuse
// a new one: then the key is this user's own for that root, kept beside the
// proxy's other files, so that its fingerprint stays the same from one run
// to the next; the private key is never made readable to others.
#pragma once

#include "proxy/ServerRoot.h"

#include <string>

namespace proxy {

class HostKey {
public:
    static constexpr const char* kAlgorithm = "ssh-ed25519";

    // Loads the root's host_key, generating it when missing; `replace` makes
    // a new key first (the key-change fault). When the root's key cannot be
    // read or a new one cannot be kept there, the key kept for this root in
    // `own_dir` (the proxy's folder of this user) is used or made, and
    // warning() says so. False when no key could be had at all.
    bool load_or_create(const ServerRoot& root, const std::string& own_dir, bool replace = false);

    // "SHA256:" + unpadded base64 of the SHA-256 of the key's SSH wire blob
    // (string "ssh-ed25519", string public key), as ssh-keygen -l prints it.
    const std::string& fingerprint() const { return fingerprint_; }
    // One line for the log when the root's own key was not used; else empty.
    const std::string& warning() const { return warning_; }

    static std::string fingerprint_of(const unsigned char public_key[32]);
    // Where the key of `root_path` is kept in `own_dir`: host_keys/ and a
    // name made from the root's path.
    static std::string own_key_path(const std::string& own_dir, const std::string& root_path);

private:
    std::string fingerprint_;
    std::string warning_;
};

}  // namespace proxy
