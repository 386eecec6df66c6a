/*
 * Turns callbacks and Qt log messages into plain text lines that tests can compare, count or wait
 * for. The handlers format their arguments into a line, add it to their log and then return an
 * answer the test has set beforehand. CallLog does the locking and wakes waiting threads, so a
 * test can block in wait_for while callbacks arrive on another thread. CapturedLog uses the same
 * kind of log for Qt's messages by replacing the process-wide message handler while it lives. Two
 * helpers read /proc, which ties them to Linux.
 */
#include "support_recorders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <stdexcept>

namespace zrptest {

std::string narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

int open_descriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

int thread_count()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

namespace {

// Global because Qt's message handler is a plain function and gets no pointer to an object.
CallLog captured_lines;
// Holds a single handler, so one CapturedLog may live at a time: a second one would store
// capture_line here and lose the handler to go back to.
QtMessageHandler previous_handler = nullptr;

void capture_line(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Keeps the text alone, without type or category, and does not pass the message on, so
    // captured messages do not reach the usual output.
    captured_lines.add(message.toStdString());
}

}  // namespace

CapturedLog::CapturedLog()
{
    // Debug messages may be switched off by default and would then never reach the handler. The
    // setting stays on after the capture ends.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    // Emptied before the handler is installed, so lines from an earlier capture are dropped and no
    // new one is lost.
    captured_lines.clear();
    previous_handler = qInstallMessageHandler(capture_line);
}

CapturedLog::~CapturedLog()
{
    // The captured lines are kept; the next capture or clear() removes them.
    qInstallMessageHandler(previous_handler);
}

std::size_t CapturedLog::count(const std::string& line) const
{
    std::size_t n = 0;
    for (const std::string& l : captured_lines.lines())
        n += l == line ? 1 : 0;
    return n;
}

void CapturedLog::clear()
{
    captured_lines.clear();
}

namespace {

std::string q(const QString& text)
{
    return text.toStdString();
}

std::string b(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

void CallLog::add(std::string line)
{
    {
        // The inner block releases the lock before the notification, so a woken waiter does not
        // run straight into a held lock.
        std::lock_guard lock(lock_);
        lines_.push_back(std::move(line));
    }
    signal_.notify_all();
}

std::vector<std::string> CallLog::lines() const
{
    // A copy, so the caller can read it while other threads go on adding.
    std::lock_guard lock(lock_);
    return lines_;
}

std::string CallLog::wait_for(const std::string& prefix, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(lock_);
    std::string found;
    // The condition is tested before waiting, so a line already in the log returns at once. The
    // search starts at the oldest line; to wait for a new one, call clear() first. After the
    // timeout `found` is still empty.
    signal_.wait_for(lock, timeout, [&] {
        for (const std::string& line : lines_)
            if (line.rfind(prefix, 0) == 0) {
                found = line;
                return true;
            }
        return false;
    });
    return found;
}

void CallLog::clear()
{
    std::lock_guard lock(lock_);
    lines_.clear();
}

// ---- connection -----------------------------------------------------------------------

bool RecordingConnectionHandler::is_finish_ready()
{
    // Counted before answering, so a test can tell that the caller kept asking while finish_ready
    // was false.
    ++finish_ready_polls;
    return finish_ready.load();
}

void RecordingConnectionHandler::on_finished(bool connected, bool aborted, bool server_busy,
                                             bool authentication_failed, std::uint16_t reason)
{
    // The four flags are written as one group in parameter order, then the reason in decimal: a
    // failed authentication with reason 5 gives "finished 0001 5".
    log.add("finished " + b(connected) + b(aborted) + b(server_busy) + b(authentication_failed) + " " +
            std::to_string(reason));
}

void RecordingConnectionHandler::on_hostname_resolving(const std::u16string& host_name)
{
    log.add("resolving " + narrow(host_name));
}

void RecordingConnectionHandler::on_connecting(const std::u16string& host_name)
{
    log.add("connecting " + narrow(host_name));
}

void RecordingConnectionHandler::on_conn_negotiated(const std::u16string& host_name, std::int32_t error_number,
                                                    const std::u16string& cipher_name,
                                                    const std::u16string& cipher_description)
{
    // Empty texts still leave their separating spaces, so an expected line must contain them too.
    log.add("conn_neg " + narrow(host_name) + " " + std::to_string(error_number) + " " + narrow(cipher_name) + " " +
            narrow(cipher_description));
}

void RecordingConnectionHandler::on_sess_negotiated(std::uint16_t reason, const std::u16string& encryption_cipher,
                                                    const std::u16string& server_key_fingerprint,
                                                    const std::u16string& server_key_algorithm)
{
    log.add("sess_neg " + std::to_string(reason) + " " + narrow(encryption_cipher) + " " +
            narrow(server_key_fingerprint) + " " + narrow(server_key_algorithm));
}

void RecordingConnectionHandler::on_authenticating()
{
    log.add("authenticating");
}

void RecordingConnectionHandler::on_authentication_negotiated(bool completed, const std::u16string& user_name,
                                                              std::uint16_t reason)
{
    log.add("auth_neg " + b(completed) + " " + narrow(user_name) + " " + std::to_string(reason));
}

bool RecordingConnectionHandler::on_known_host_requested(const std::u16string& host_name,
                                                         const std::u16string& fingerprint_algorithm,
                                                         const std::u16string& fingerprint, bool new_unknown,
                                                         bool hit_alternative_known)
{
    // The brackets and the length make stray characters at the ends of the host name visible. The
    // length counts UTF-16 units: "files" gives "[files]" and "len=5".
    log.add("known_host [" + narrow(host_name) + "] " + narrow(fingerprint_algorithm) + " " + narrow(fingerprint) +
            " " + b(new_unknown) + b(hit_alternative_known) + " len=" + std::to_string(host_name.size()));
    return trust_host.load();
}

std::u16string RecordingConnectionHandler::on_username_requested(const std::u16string& host_name)
{
    log.add("username " + narrow(host_name));
    return user_name_answer;
}

std::u16string RecordingConnectionHandler::on_passphrase_requested(const std::u16string& host_name,
                                                                   const std::u16string& user_name,
                                                                   const std::u16string& prompt)
{
    // Records the prompt but not the answer that is returned.
    log.add("passphrase " + narrow(host_name) + " " + narrow(user_name) + " " + narrow(prompt));
    return passphrase_answer;
}

// ---- session -------------------------------------------------------------------------

namespace {

// Gives the four statistics callbacks one line shape, told apart by the leading kind: 10 sent and
// 20 received over tcp ends in "10 20".
std::string stat(const char* kind, const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    return std::string(kind) + " " + narrow(date_time) + " " + std::to_string(tx) + " " + std::to_string(rx);
}

}  // namespace

void RecordingSessionHandler::on_tcp_stat_notified(const std::u16string& d, std::uint64_t tx, std::uint64_t rx)
{
    log.add(stat("tcp", d, tx, rx));
}

void RecordingSessionHandler::on_romt_stat_notified(const std::u16string& d, std::uint64_t tx, std::uint64_t rx)
{
    log.add(stat("romt", d, tx, rx));
}

void RecordingSessionHandler::on_ws_stat_notified(const std::u16string& d, std::uint64_t tx, std::uint64_t rx)
{
    log.add(stat("ws", d, tx, rx));
}

void RecordingSessionHandler::on_mixed_stat_notified(const std::u16string& d, std::uint64_t tx, std::uint64_t rx)
{
    log.add(stat("mixed", d, tx, rx));
}

void RecordingSessionHandler::on_stat_recording_path_notified(const std::u16string& path)
{
    log.add("stat_path " + narrow(path));
}

void RecordingSessionHandler::on_op_stat_recording_path_notified(const std::u16string& path)
{
    log.add("op_stat_path " + narrow(path));
}

// ---- transfer ---------------------------------------------------------------------------

bool RecordingTransferHandler::is_stop_requested()
{
    // Counts the questions, whatever the answer, so a test can check that the transfer looks at
    // the stop flag.
    ++stop_queries;
    return stop.load();
}

void RecordingTransferHandler::recordingPathNotified(const QString& path)
{
    log.add("record " + q(path));
}

void RecordingTransferHandler::transferStarted(const QString& file_name, qint64 size)
{
    log.add("started " + q(file_name) + " " + std::to_string(size));
}

void RecordingTransferHandler::dataTransferred(qint64 size)
{
    // The total and the single sizes are both kept: reports of 100 and 50 give bytes 150 and the
    // lines "data 100" and "data 50".
    bytes += size;
    log.add("data " + std::to_string(size));
}

void RecordingTransferHandler::transferCompleted(const QString& file_name)
{
    // Worded differently from "completed", so waiting for the end of the whole transfer does not
    // match the end of one file.
    log.add("ended " + q(file_name));
}

void RecordingTransferHandler::transferFailed(const QString& file_name, quint16 reason)
{
    log.add("failed_file " + q(file_name) + " " + std::to_string(reason));
}

void RecordingTransferHandler::aborted()
{
    log.add("aborted");
}

void RecordingTransferHandler::disconnected()
{
    log.add("disconnected");
}

void RecordingTransferHandler::listed(qint64 size_accepted, qint64 transfer_size_accepted)
{
    log.add("listed " + std::to_string(size_accepted) + " " + std::to_string(transfer_size_accepted));
}

void RecordingTransferHandler::completed()
{
    log.add("completed");
}

void RecordingTransferHandler::failed()
{
    log.add("failed");
}

void RecordingTransferHandler::filesAccepted(qint64 size, qint64 transfer_size, quint64 file_count,
                                             const QStringList& file_names)
{
    // The names are joined with commas into the last field, so two files of 10 bytes together
    // could give "accepted 10 10 2 a,b".
    log.add("accepted " + std::to_string(size) + " " + std::to_string(transfer_size) + " " +
            std::to_string(file_count) + " " + q(file_names.join(QLatin1Char(','))));
}

void RecordingTransferHandler::filesAcceptedDir(quint64 directory_count, quint64 empty_directory_count)
{
    log.add("accepted_dir " + std::to_string(directory_count) + " " + std::to_string(empty_directory_count));
}

bool RecordingTransferHandler::overwriteConfirmationRequested(const QString& source_path, qint64 source_size,
                                                              const QDateTime& source_time,
                                                              const QString& target_path, qint64 target_size,
                                                              const QDateTime& target_time,
                                                              const QString& destination_path, bool& to_all)
{
    // Times are written with milliseconds here, while fileConfirmationRequested writes whole
    // seconds. The brackets keep an empty destination visible.
    log.add("overwrite " + q(source_path) + " " + std::to_string(source_size) + " " +
            q(source_time.toString(Qt::ISODateWithMs)) + " " + q(target_path) + " " + std::to_string(target_size) +
            " " + q(target_time.toString(Qt::ISODateWithMs)) + " [" + q(destination_path) + "]");
    // Thrown after the line is added, so the question is on record, and before to_all is set, so
    // the caller's value stays.
    if (overwrite_throws)
        throw std::runtime_error("no answer");
    to_all = overwrite_to_all;
    return overwrite_answer;
}

bool RecordingTransferHandler::fileConfirmationRequested(quint32 source_index, const QString& source_path,
                                                         bool source_is_directory, qint64 source_size,
                                                         const QDateTime& source_time, bool target_found,
                                                         const QString& target_path, bool target_is_directory,
                                                         qint64 target_size, const QDateTime& target_time,
                                                         const QString& destination_path, bool to_remote)
{
    // The index comes first and to_remote last, after the bracketed destination; the three flags
    // for directory, target found and target directory stand next to the fields they describe.
    log.add("file_confirm " + std::to_string(source_index) + " " + q(source_path) + " " + b(source_is_directory) +
            " " + std::to_string(source_size) + " " + q(source_time.toString(Qt::ISODate)) + " " + b(target_found) +
            " " + q(target_path) + " " + b(target_is_directory) + " " + std::to_string(target_size) + " " +
            q(target_time.toString(Qt::ISODate)) + " [" + q(destination_path) + "] " + b(to_remote));
    return file_answer;
}

}  // namespace zrptest
