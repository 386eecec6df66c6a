/*
 * Copies the listed sources into the destination with one copy_from call and turns the transfer's
 * callbacks into signals. exec runs download through run_exec, then emits downloadPerformed and
 * waits for onFinished. When a target exists, ask_overwrite holds the transfer until
 * onOverwriteResponded, a stop or the proxy's end releases it; the answer crosses threads in
 * atomics. Existing files moved aside for Keep both go back as their file ends, and any left over
 * when download returns.
 */
#include "seqop/VtdlDownloadOperation.h"

#include "fs/VtfsZrpFileSystem.h"
#include "seqop/VtdlProxyEndWatch.h"
#include "fs/base/VtfsZrpTransferOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QtGlobal>
#include <list>

VtdlDownloadOperation::VtdlDownloadOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("download"), parent), file_system_(file_system)
{
}

VtdlDownloadOperation::~VtdlDownloadOperation()
{
    // Has to come first: once this body ends, kept_, handler_ and the atomics that the worker uses
    // are destroyed.
    detach_from_worker();
}

void VtdlDownloadOperation::download()
{
    fs::VtfsZrpTransferOptions options;
    options.add_flags(kTransferFlags);
    const std::u16string destination = destination_.toStdU16String();
    std::list<std::u16string> sources;
    for (const QString& source : sources_)
        sources.push_back(source.toStdU16String());
    options.resume_info_path = record_path_.toStdU16String();
    // What an earlier run left moved aside goes back before the transfer
    // looks at the folder; this run's go back however it ends.
    kept_.settle_journalled(destination_);
    // A guard object, so that its destructor also runs when an exception leaves copy_from. Files
    // that settle_kept has dealt with are off the list by then, so only the remaining ones are put
    // back.
    struct SettleKept {
        VtdlKeptFiles& kept;
        ~SettleKept() { kept.settle_all(); }
    } settle{kept_};
    // All sources in one call: one transfer operation of the proxy.
    file_system_->copy_from(sources, destination, options, &handler_);
}

void VtdlDownloadOperation::exec()
{
    // A question to the user is void once the proxy has gone or the client
    // is closing: the wait for the answer ends then.
    const VtdlProxyEndWatch watch(file_system_, proxy_ended_, [this] { wake_waiters(); });
    // The watch above is a local of exec and so stays in place until run_exec returns. The signal
    // goes out before the wait: a receiver that calls onFinished in response to it could otherwise
    // never end that wait.
    run_exec("vtdl::seqop::dlop", tr("Session error"), finished_, [this] { download(); }, [this] {
        emit downloadPerformed(this);
        wait_for_finished();
    });
}

void VtdlDownloadOperation::request_stop()
{
    // Set before the wake-ups, so that a woken ask_overwrite finds its condition true and does not
    // go back to waiting. The transfer itself sees the flag through is_stop_requested.
    stop_requested_.store(true);
    wake_waiters();
    if (file_system_)
        file_system_->wake_operations();
}

void VtdlDownloadOperation::onOverwriteResponded(int answer, bool toAll)
{
    qDebug("vtdl::seqop::dlop::on_overwrite_responded (answer=%d to_all=%d).", answer, toAll ? 1 : 0);
    // The answer first: the waiting thread reads it once the flag is clear.
    answer_.store(answer);
    answer_to_all_.store(toAll);
    waiting_for_answer_.store(false);
    wake_waiters();
}

bool VtdlDownloadOperation::ask_overwrite(const QString& source_path, qint64 source_size,
                                          const QDateTime& source_time, const QString& target_path,
                                          qint64 target_size, const QDateTime& target_time,
                                          const QString& destination_path, bool& to_all)
{
    to_all = false;
    // An earlier "Keep both" for all answers this file without a question. to_all stays false,
    // because each further existing file has to come through here to be moved aside.
    if (keep_both_for_all_)
        return keep_both(target_path);
    static const QMetaMethod question = QMetaMethod::fromSignal(&VtdlDownloadOperation::overwriteConfirmationRequested);
    const bool can_ask = isSignalConnected(question) && !stop_requested_.load() && !proxy_ended_.load();
    // Armed before the signal: a directly connected receiver may answer during the emit, and
    // arming afterwards would undo its answer and wait for another.
    waiting_for_answer_.store(can_ask);
    emit overwriteConfirmationRequested(source_path, source_size, source_time, target_path, target_size, target_time,
                                        destination_path, this);
    if (!can_ask)
        return false;
    qDebug("vtdl::seqop::dlop::ask_overwrite waiting ...");
    const bool waited = wait_until(
        [this] { return !waiting_for_answer_.load() || stop_requested_.load() || proxy_ended_.load(); });
    // Still set: released by a stop, the proxy's end or the window's end.
    if (waiting_for_answer_.exchange(false) || !waited) {
        qDebug("vtdl::seqop::dlop::ask_overwrite skipped [released].");
        return false;
    }
    // An answer that arrived before the release has already cleared the flag, so it still counts
    // when a stop comes at the same moment.
    const auto answer = static_cast<OverwriteAnswer>(answer_.load());
    const bool for_all = answer_to_all_.load();
    // With toAll set, answer 0 returns true with to_all true, while answer 2 leaves to_all false
    // and sets keep_both_for_all_ instead. A number outside the enum lands in default and counts
    // as Skip, which leaves the existing file alone.
    switch (answer) {
    case OverwriteAnswer::Overwrite:
        to_all = for_all;
        return true;
    case OverwriteAnswer::KeepBoth:
        // The proxy would overwrite the rest without asking: the client
        // answers each of them itself.
        keep_both_for_all_ = for_all;
        return keep_both(target_path);
    case OverwriteAnswer::Skip:
    default:
        to_all = for_all;
        return false;
    }
}

bool VtdlDownloadOperation::keep_both(const QString& target_path)
{
    // True once the old file has been renamed away and its name is free for the new one; false
    // when the rename failed, and then the existing file is not overwritten.
    return kept_.move_aside(target_path);
}

void VtdlDownloadOperation::settle_kept(const QString& name)
{
    // kept_ holds full, cleaned paths, so the relative name is joined to the destination first:
    // "/d" and "a.txt" look up "/d/a.txt". A name with nothing kept aside changes nothing.
    kept_.settle(destination_ + QLatin1Char('/') + name);
}

void VtdlDownloadOperation::onFinished()
{
    qDebug("vtdl::seqop::dlop::on_finished ...");
    // Stored before the wake, so that the waiter sees it when it checks again.
    finished_.store(true);
    wake_waiters();
    qDebug("vtdl::seqop::dlop::on_finished done.");
}

bool VtdlDownloadOperation::TransferHandler::is_stop_requested()
{
    return op_.stop_requested_.load();
}

void VtdlDownloadOperation::TransferHandler::recordingPathNotified(const QString& path)
{
    emit op_.recordingPathNotified(path, &op_);
}

void VtdlDownloadOperation::TransferHandler::transferStarted(const QString& file_name, qint64 size)
{
    emit op_.transferStarted(file_name, size, &op_);
}

void VtdlDownloadOperation::TransferHandler::dataTransferred(qint64 size)
{
    emit op_.dataTransferred(size, &op_);
}

void VtdlDownloadOperation::TransferHandler::transferCompleted(const QString& file_name)
{
    // Settled before the signal, so that receivers hear of the file after its renames have been
    // tried.
    op_.settle_kept(file_name);
    emit op_.transferCompleted(file_name, &op_);
}

void VtdlDownloadOperation::TransferHandler::transferFailed(const QString& file_name, quint16 reason)
{
    op_.settle_kept(file_name);
    emit op_.transferFailed(file_name, reason, &op_);
}

void VtdlDownloadOperation::TransferHandler::aborted()
{
    emit op_.aborted(&op_);
}

void VtdlDownloadOperation::TransferHandler::disconnected()
{
    emit op_.disconnected(&op_);
}

void VtdlDownloadOperation::TransferHandler::listed(qint64 size_accepted, qint64 transfer_size_accepted)
{
    emit op_.listed(size_accepted, transfer_size_accepted, &op_);
}

void VtdlDownloadOperation::TransferHandler::completed()
{
    emit op_.completed(&op_);
}

void VtdlDownloadOperation::TransferHandler::failed()
{
    emit op_.failed(&op_);
}

void VtdlDownloadOperation::TransferHandler::filesAccepted(qint64 size, qint64 transfer_size, quint64 file_count,
                                                          const QStringList& file_names)
{
    emit op_.filesAccepted(size, transfer_size, file_count, file_names, &op_);
}

void VtdlDownloadOperation::TransferHandler::filesAcceptedDir(quint64 directory_count, quint64 empty_directory_count)
{
    emit op_.filesAcceptedDir(directory_count, empty_directory_count, &op_);
}

bool VtdlDownloadOperation::TransferHandler::overwriteConfirmationRequested(
    const QString& source_path, qint64 source_size, const QDateTime& source_time, const QString& target_path,
    qint64 target_size, const QDateTime& target_time, const QString& destination_path, bool& to_all)
{
    // Called by the transfer, which stays blocked here until the question is settled; both the
    // result and to_all go back to it.
    return op_.ask_overwrite(source_path, source_size, source_time, target_path, target_size, target_time,
                             destination_path, to_all);
}

bool VtdlDownloadOperation::TransferHandler::fileConfirmationRequested(
    quint32 source_index, const QString& source_path, bool source_is_directory, qint64 source_size,
    const QDateTime& source_time, bool target_found, const QString& target_path, bool target_is_directory,
    qint64 target_size, const QDateTime& target_time, const QString& destination_path, bool to_remote)
{
    emit op_.fileConfirmationRequested(source_index, source_path, source_is_directory, source_size, source_time,
                                       target_found, target_path, target_is_directory, target_size, target_time,
                                       destination_path, to_remote, &op_);
    // The signal only informs: it offers receivers no way to answer, so the result is the same
    // whatever they do.
    return false;
}
