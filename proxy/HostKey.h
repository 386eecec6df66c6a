// The server's Ed25519 host key, kept in the server root as host_key (PEM,
// mode 0600) and generated on first use.
#pragma once

#include <string>

namespace proxy {

class HostKey {
public:
    static constexpr const char* kAlgorithm = "ssh-ed25519";

    // Loads <root>/host_key, generating it when missing; `replace` makes a
    // new key first (the key-change fault). False when neither works.
    bool load_or_create(int root_fd, bool replace = false);

    // "SHA256:" + unpadded base64 of the SHA-256 of the key's SSH wire blob
    // (string "ssh-ed25519", string public key), as ssh-keygen -l prints it.
    const std::string& fingerprint() const { return fingerprint_; }

    static std::string fingerprint_of(const unsigned char public_key[32]);

private:
    std::string fingerprint_;
};

}  // namespace proxy
