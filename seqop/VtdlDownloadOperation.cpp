#include "seqop/VtdlDownloadOperation.h"

#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsZrpTransferOptions.h"

#include <QtGlobal>
#include <list>

VtdlDownloadOperation::VtdlDownloadOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("download"), parent), file_system_(file_system)
{
}

VtdlDownloadOperation::~VtdlDownloadOperation()
{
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
    // All sources in one call: one transfer operation of the proxy.
    file_system_->copy_from(sources, destination, options, &handler_);
}

void VtdlDownloadOperation::exec()
{
    run_exec("vtdl::seqop::dlop", tr("Session error"), finished_, [this] { download(); }, [this] {
        emit downloadPerformed(this);
        wait_for_finished();
    });
}

void VtdlDownloadOperation::request_stop()
{
    stop_requested_.store(true);
    if (file_system_)
        file_system_->wake_operations();
}

void VtdlDownloadOperation::onFinished()
{
    qDebug("vtdl::seqop::dlop::on_finished ...");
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
    emit op_.transferCompleted(file_name, &op_);
}

void VtdlDownloadOperation::TransferHandler::transferFailed(const QString& file_name, quint16 reason)
{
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
    qint64 target_size, const QDateTime& target_time, const QString& destination_path, bool&)
{
    // Informational: the answer does not wait for the user.
    emit op_.overwriteConfirmationRequested(source_path, source_size, source_time, target_path, target_size,
                                            target_time, destination_path, &op_);
    return false;
}

bool VtdlDownloadOperation::TransferHandler::fileConfirmationRequested(
    quint32 source_index, const QString& source_path, bool source_is_directory, qint64 source_size,
    const QDateTime& source_time, bool target_found, const QString& target_path, bool target_is_directory,
    qint64 target_size, const QDateTime& target_time, const QString& destination_path, bool to_remote)
{
    emit op_.fileConfirmationRequested(source_index, source_path, source_is_directory, source_size, source_time,
                                       target_found, target_path, target_is_directory, target_size, target_time,
                                       destination_path, to_remote, &op_);
    return false;
}
