// Connect progress and the user's answers, called by the terminal proxy client.
// Progress slots run on the client's receiver thread, the three questions on
// its dispatcher thread, is_finish_ready and on_finished on the thread that
// called connect. Implementations only store values or emit signals.
#pragma once

#include <cstdint>
#include <string>

class VtfsConnectionHandler {
public:
    virtual ~VtfsConnectionHandler() = default;

    virtual bool is_finish_ready() = 0;
    virtual void on_finished(bool connected, bool aborted, bool server_busy, bool authentication_failed,
                             std::uint16_t reason) = 0;
    virtual void on_hostname_resolving(const std::u16string& host_name) = 0;
    virtual void on_connecting(const std::u16string& host_name) = 0;
    virtual void on_conn_negotiated(const std::u16string& host_name, std::int32_t error_number,
                                    const std::u16string& cipher_name, const std::u16string& cipher_description) = 0;
    virtual void on_sess_negotiated(std::uint16_t reason, const std::u16string& encryption_cipher,
                                    const std::u16string& server_key_fingerprint,
                                    const std::u16string& server_key_algorithm) = 0;
    virtual void on_authenticating() = 0;
    virtual void on_authentication_negotiated(bool completed, const std::u16string& user_name,
                                              std::uint16_t reason) = 0;
    // May block until the user has answered; the receiver keeps running.
    virtual bool on_known_host_requested(const std::u16string& host_name, const std::u16string& fingerprint_algorithm,
                                         const std::u16string& fingerprint, bool new_unknown,
                                         bool hit_alternative_known) = 0;
    virtual std::u16string on_username_requested(const std::u16string& host_name) = 0;
    virtual std::u16string on_passphrase_requested(const std::u16string& host_name, const std::u16string& user_name,
                                                   const std::u16string& prompt) = 0;
    // Called just before a question about a changed key with the fingerprint
    // accepted before for the host; handlers that do not show it ignore it.
    virtual void on_known_host_fingerprint(const std::u16string& known_fingerprint) { (void)known_fingerprint; }
};
