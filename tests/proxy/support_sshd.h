// A private OpenSSH server on a free loopback port: sshd in the foreground
// with a configuration, host key and authorized key of its own in a
// temporary folder. Nothing of the system's configuration is read or
// written; the server and every process it forked are gone at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace proxytest {

class Sshd {
public:
    // Starts the server; `extra_config` lines are appended to its
    // configuration (e.g. "Ciphers aes128-ctr"; a "Subsystem sftp ..." line
    // there replaces the built-in SFTP server).
    explicit Sshd(const std::string& extra_config = {});
    ~Sshd();
    Sshd(const Sshd&) = delete;
    Sshd& operator=(const Sshd&) = delete;

    bool running() const { return pid_ > 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }
    // Login name the authorized key is accepted for (the user running the test).
    const std::string& user() const { return user_; }
    // Folder of the fixture: keys, configuration, the server's log.
    const std::string& dir() const { return dir_; }
    // Client key pair accepted by the server, and a second one it refuses.
    std::string identity() const { return dir_ + "/client_key"; }
    std::string refused_identity() const { return dir_ + "/stranger_key"; }
    std::string host_key() const { return dir_ + "/host_ed25519"; }
    // "SHA256:..." of the host key, as `ssh-keygen -l` prints it.
    std::string host_fingerprint() const;
    // What the server wrote to standard error (for failure messages).
    std::string log() const;

    // The server's per-connection processes (its children), newest last.
    std::vector<pid_t> connection_pids() const;
    // Kills every process below the listening server (each connection).
    void kill_connections() const;

    // A new host key, used from the next connection on.
    bool replace_host_key();

    // Runs a program to its end with stdout captured; its exit status or -1.
    static int run(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
    bool start_on(std::uint16_t port, const std::string& extra_config);
    void stop();

    std::string dir_, user_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace proxytest
