#include "seqop/VtdlOpenOperation.h"

#include "fs/VtfsZrpFileSystem.h"
#include "seqop/VtdlProxyEndWatch.h"

#include <QtGlobal>

namespace {

QString qt(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Entry and exit lines of the callbacks.
class Scope {
public:
    explicit Scope(const char* name) : name_(name) { qDebug("vtdl::seqop::openop::%s ...", name_); }
    ~Scope() { qDebug("vtdl::seqop::openop::%s done.", name_); }

private:
    const char* name_;
};

}  // namespace

VtdlOpenOperation::VtdlOpenOperation(fs::VtfsZrpFileSystem* file_system, bool ignore_known_host, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("open"), parent),
      file_system_(file_system),
      ignore_known_host_(ignore_known_host)
{
}

VtdlOpenOperation::~VtdlOpenOperation()
{
    detach_from_worker();
}

void VtdlOpenOperation::exec()
{
    // Its signals are queued to the user interface, so the operation is
    // ready for the connect result as soon as it runs: the proxy client
    // need not wait out its poll for it.
    finish_ready_.store(true);
    // A question to the user is void once the proxy has gone, the pipe has
    // broken or the client is closing: the wait for the answer ends then.
    const VtdlProxyEndWatch watch(file_system_, proxy_ended_, [this] { wake_waiters(); });
    run_exec("vtdl::seqop::openop", tr("Session error"), finished_, [this] { file_system_->connect(this); }, [this] {
        emit openPerformed(this);
        wait_for_finished();
    });
}

void VtdlOpenOperation::onConfirmed()
{
    Scope scope("on_confirmed");
    finished_.store(true);
    wake_waiters();
}

void VtdlOpenOperation::onKnownHostResponded(bool accepted)
{
    Scope scope("on_known_host_responded");
    // The answer first: the waiting thread reads it once the flag is clear.
    host_key_answer_.store(accepted);
    waiting_for_host_key_.store(false);
    wake_waiters();
}

void VtdlOpenOperation::onCancelRequested() {}

bool VtdlOpenOperation::is_finish_ready()
{
    return finish_ready_.load();
}

void VtdlOpenOperation::on_finished(bool connected, bool aborted, bool server_busy, bool authentication_failed,
                                    std::uint16_t reason)
{
    Scope scope("on_finished");
    emit finished(connected, aborted, server_busy, authentication_failed, reason);
}

void VtdlOpenOperation::on_hostname_resolving(const std::u16string& host_name)
{
    Scope scope("on_hostname_resolving");
    emit hostnameResolving(qt(host_name));
}

void VtdlOpenOperation::on_connecting(const std::u16string& host_name)
{
    Scope scope("on_connecting");
    emit connecting(qt(host_name));
}

void VtdlOpenOperation::on_conn_negotiated(const std::u16string& host_name, std::int32_t error_number,
                                           const std::u16string& cipher_name,
                                           const std::u16string& cipher_description)
{
    Scope scope("on_conn_negotiated");
    emit connectionNegotiated(qt(host_name), error_number, qt(cipher_name), qt(cipher_description));
}

void VtdlOpenOperation::on_sess_negotiated(std::uint16_t reason, const std::u16string& encryption_cipher,
                                           const std::u16string& server_key_fingerprint,
                                           const std::u16string& server_key_algorithm)
{
    Scope scope("on_sess_negotiated");
    emit sessionNegotiated(reason, qt(encryption_cipher), qt(server_key_fingerprint), qt(server_key_algorithm));
}

void VtdlOpenOperation::on_authenticating()
{
    Scope scope("on_authenticating");
    emit authenticating();
}

void VtdlOpenOperation::on_authentication_negotiated(bool completed, const std::u16string& user_name,
                                                     std::uint16_t reason)
{
    Scope scope("on_authentication_negotiated");
    emit authenticationNegotiated(completed, qt(user_name), reason);
}

void VtdlOpenOperation::on_known_host_fingerprint(const std::u16string& known_fingerprint)
{
    if (!ignore_known_host_)
        emit knownHostFingerprintReported(qt(known_fingerprint));
}

bool VtdlOpenOperation::on_known_host_requested(const std::u16string& host_name,
                                                const std::u16string& fingerprint_algorithm,
                                                const std::u16string& fingerprint, bool new_unknown,
                                                bool hit_alternative_known)
{
    qDebug("vtdl::seqop::openop::on_known_host_requested ...");
    if (ignore_known_host_) {
        qDebug("vtdl::seqop::openop::on_known_host_requested done (ignore_known_host).");
        return true;
    }
    waiting_for_host_key_.store(true);
    emit knownHostRequested(qt(host_name), qt(fingerprint_algorithm), qt(fingerprint), new_unknown,
                            hit_alternative_known);
    qDebug("vtdl::seqop::openop::on_known_host_requested waiting ...");
    // Nobody answers once the queue is stopped or the owner is gone, and no
    // answer matters once the proxy has ended: the key is then refused, so
    // that the connect ends.
    if (!wait_until([this] { return !waiting_for_host_key_.load() || proxy_ended_.load(); })) {
        qDebug("vtdl::seqop::openop::on_known_host_requested skipped [abandoned].");
        return false;
    }
    if (waiting_for_host_key_.load()) {
        qDebug("vtdl::seqop::openop::on_known_host_requested skipped [proxy_ended].");
        return false;
    }
    qDebug("vtdl::seqop::openop::on_known_host_requested done.");
    return host_key_answer_.load();
}

std::u16string VtdlOpenOperation::on_username_requested(const std::u16string&)
{
    Scope scope("on_username_requested");
    return {};
}

std::u16string VtdlOpenOperation::on_passphrase_requested(const std::u16string&, const std::u16string&,
                                                          const std::u16string&)
{
    Scope scope("on_passphrase_requested");
    return {};
}
