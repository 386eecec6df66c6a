// Connects the session on the session queue's worker: the facade's connect
// (connect sequence and listing-command probe). Every connection callback of
// the proxy client becomes a Qt signal; a host-key question waits for the
// user's answer through onKnownHostResponded.
#pragma once

#include "fs/base/VtfsConnectionHandler.h"
#include "seqop/VtdlSessionSequentialOperation.h"

#include <atomic>

namespace fs {
class VtfsZrpFileSystem;
}

// The handler base is private, so outside code cannot call the callbacks; exec passes this to
// connect, which can. The callbacks turn UTF-16 text into QString before they emit.
class VtdlOpenOperation : public VtdlSessionSequentialOperation, private VtfsConnectionHandler {
    Q_OBJECT

public:
    // With ignore_known_host set, on_known_host_requested answers true at once without a signal,
    // and the known fingerprint is not reported either.
    VtdlOpenOperation(fs::VtfsZrpFileSystem* file_system, bool ignore_known_host, QObject* parent);
    ~VtdlOpenOperation() override;

    void exec() override;
    bool is_finished() const override { return finished_.load(); }
    bool is_background() const override { return true; }
    // Does nothing: a pending host-key question ends through an answer, the proxy's end or
    // abandonment.
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return QStringLiteral("Connect to"); }

signals:
    void hostnameResolving(QString hostname);
    void connecting(QString hostname);
    void connectionNegotiated(QString hostname, int _errno, QString wssCipherName, QString wssCipherDescription);
    // The worker blocks after this signal with no time limit, so the receiver has to answer
    // through onKnownHostResponded, also when the user declines.
    void knownHostRequested(QString hostname, QString fingerPrintAlg, QString fingerPrint, bool newUnknownHostKey,
                            bool hitAltKnownHostKey);
    // Before knownHostRequested for a changed key: the fingerprint accepted before.
    void knownHostFingerprintReported(QString knownFingerPrint);
    void authenticating();
    void usernameRequested(QString hostname);
    void passphraseRequested(QString hostname, QString username, QString promptMessage);
    void authenticationNegotiated(bool completed, QString username, ushort reason);
    void sessionNegotiated(ushort reason, QString encryptionCipher, QString serverKeyFingerPrint,
                           QString serverKeyAlgorithm);
    // Relays the connect result and is separate from finished_, which marks the end of the whole
    // operation.
    void finished(bool connected, bool canceled, bool serverBusy, bool authFailed, ushort reason);
    void cancelRequested();
    // Follows only a connect call that returned without throwing. The worker then waits for
    // onConfirmed, at most 500 ms.
    void openPerformed(VtdlOpenOperation* operation);

public slots:
    // Ends the wait after openPerformed early. If it is not called in time, run_exec marks the
    // operation finished by itself.
    void onConfirmed();
    void onKnownHostResponded(bool accepted);
    void onCancelRequested();

private:
    // True from the start of exec on; it is not lowered again.
    bool is_finish_ready() override;
    void on_finished(bool connected, bool aborted, bool server_busy, bool authentication_failed,
                     std::uint16_t reason) override;
    void on_hostname_resolving(const std::u16string& host_name) override;
    void on_connecting(const std::u16string& host_name) override;
    void on_conn_negotiated(const std::u16string& host_name, std::int32_t error_number,
                            const std::u16string& cipher_name, const std::u16string& cipher_description) override;
    void on_sess_negotiated(std::uint16_t reason, const std::u16string& encryption_cipher,
                            const std::u16string& server_key_fingerprint,
                            const std::u16string& server_key_algorithm) override;
    void on_authenticating() override;
    void on_authentication_negotiated(bool completed, const std::u16string& user_name,
                                      std::uint16_t reason) override;
    void on_known_host_fingerprint(const std::u16string& known_fingerprint) override;
    // True accepts the key. An answer that is already in wins over an end that arrives with it:
    // once waiting_for_host_key_ is down, the stored answer is returned even if proxy_ended_ is
    // set.
    bool on_known_host_requested(const std::u16string& host_name, const std::u16string& fingerprint_algorithm,
                                 const std::u16string& fingerprint, bool new_unknown,
                                 bool hit_alternative_known) override;
    std::u16string on_username_requested(const std::u16string& host_name) override;
    std::u16string on_passphrase_requested(const std::u16string& host_name, const std::u16string& user_name,
                                           const std::u16string& prompt) override;

    std::atomic<bool> finished_{false};
    fs::VtfsZrpFileSystem* file_system_;
    std::atomic<bool> finish_ready_{false};
    bool ignore_known_host_;
    // Raised before knownHostRequested is emitted; raised afterwards, it could overwrite a quick
    // answer and leave the worker waiting.
    std::atomic<bool> waiting_for_host_key_{false};
    // Meaningful only once waiting_for_host_key_ has been lowered.
    std::atomic<bool> host_key_answer_{false};
    std::atomic<bool> proxy_ended_{false};
};
