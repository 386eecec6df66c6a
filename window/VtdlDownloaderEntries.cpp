// The listing turned into download entries, one per event-loop turn, and the
// download operation's per-file progress routed to the entry of each file.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlPreferences.h"
#include "fs/base/VtfsReasonCode.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryView.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlListedFile.h"
#include "widgets/VtqwUtility.h"
#include "window/VtdlDownloadArea.h"

#include <QVBoxLayout>

void VtdlDownloader::_onListed(VtdlListOperation* op)
{
    qDebug("vtdl::downloader::on_listed ...");
    base_directory_ = op->listed_files().base_path();
    if (preferences_->progress_style_table) {
        entry_model_->setUpdatesEnabled(true);
        entry_view_->setModel(entry_model_);
        const int name_units = preferences_->show_remote_path ? 44 : 28;
        entry_view_->setColumnWidth(VtdlDownloadEntryModel::NameColumn,
                                    VtqwUtility::fontRelativeLength(name_units, entry_view_));
        // Wider than the default when the texts of the language need it.
        entry_view_->setColumnWidth(VtdlDownloadEntryModel::ProgressColumn,
                                    VtqwUtility::columnWidthForTexts(entry_view_, VtdlDownloadEntry::statusTexts(),
                                                                     VtqwUtility::fontRelativeLength(16, entry_view_)));
        entry_view_->setColumnWidth(VtdlDownloadEntryModel::SizeColumn,
                                    VtqwUtility::columnWidthForTexts(entry_view_,
                                                                     {VtdlDownloadEntryModel::widestSizeText()},
                                                                     VtqwUtility::fontRelativeLength(16, entry_view_)));
        fit_last_table_column();
        entry_view_->setVisible(true);
        download_area_->setVisible(false);
    } else {
        download_area_->setVisible(true);
    }
    op->listed_files().rewind();
    emit nextFileEntry(op);
    qDebug("vtdl::downloader::on_listed done.");
}

void VtdlDownloader::_onNextFileEntry(VtdlListOperation* op)
{
    VtdlListedFiles& files = op->listed_files();
    if (!files.has_next()) {
        emit fileEntryRequested(QString(), nullptr);
        return;
    }
    if (VtdlListedFile* file = files.next())
        add_file_entry(base_directory_, file);
    emit nextFileEntry(op);
}

void VtdlDownloader::_onFileEntryRequested(QString directory, VtdlListedFile* file)
{
    qDebug("vtdl::downloader::on_file_entry_requested ...");
    if (directory.isEmpty() || !file) {
        download_area_layout_->addStretch();
        emit progressesRendered();
        qDebug("vtdl::downloader::on_file_entry_requested done (end).");
        return;
    }
    add_file_entry(directory, file);
}

void VtdlDownloader::add_file_entry(const QString& directory, VtdlListedFile* file)
{
    const QModelIndex index = entry_model_->addEntry(file->name());
    if (!index.isValid()) {
        qDebug("vtdl::downloader::on_file_entry_requested skipped [invalid_index].");
        return;
    }
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(index);
    if (!entry) {
        qDebug("vtdl::downloader::on_file_entry_requested skipped [null_entry].");
        return;
    }
    if (preferences_->progress_style_table) {
        fit_last_table_column();
    } else {
        auto* widget = new VtdlDownloadEntryWidget(entry, download_area_->widget());
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry_widgets_.append(widget);
        download_area_layout_->addWidget(widget);
    }
    connect(entry, &VtdlDownloadEntry::fileInformationUpdated, this, &VtdlDownloader::_onFileInformationUpdated);
    emit entry->fileInformationDetermined(directory, file->name(), file->is_dir() ? -1 : file->size(),
                                          file->is_dir());
    qDebug("vtdl::downloader::on_file_entry_requested done.");
}

void VtdlDownloader::_onProgressesRendered()
{
    qDebug("vtdl::downloader::on_progresses_rendered ...");
    listed_ = true;
    emit listedConsumed();
    schedule_refresh();
    if (!preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->accept();
    const VtdlDownloadEntryModel::Totals totals = update_files_and_progress();
    const qint64 needed = static_cast<qint64>(totals.bytesTotal) - static_cast<qint64>(totals.bytesDone);
    if (!desktop_->check_free_space(needed, save_to_, this)) {
        abort();
        qDebug("vtdl::downloader::on_progresses_rendered skipped [free_space_refused].");
        return;
    }
    setup_to_download();
    qDebug("vtdl::downloader::on_progresses_rendered done.");
}

// --- Progress routing ----------------------------------------------------------

VtdlDownloadEntry* VtdlDownloader::find_download(const QString& name)
{
    const QModelIndex index = entry_model_->findEntry(name);
    VtdlDownloadEntry* entry = index.isValid() ? VtdlDownloadEntryModel::entryOf(index) : nullptr;
    if (!entry) {
        qDebug("vtdl::downloader::find_download skipped [not_found].");
        return nullptr;
    }
    qDebug("vtdl::downloader::find_download done (%s).", qUtf8Printable(entry->name()));
    return entry;
}

VtdlDownloadEntry* VtdlDownloader::entry_for(const QString& fileName)
{
    if (current_entry_ && current_entry_->contains(fileName))
        return current_entry_;
    current_entry_ = find_download(fileName);
    return current_entry_;
}

void VtdlDownloader::_onDownloadTransferStarted(QString fileName, qlonglong size, VtdlDownloadOperation*)
{
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_started skipped [dlop_null].");
        return;
    }
    VtdlDownloadEntry* entry = entry_for(fileName);
    if (entry)
        emit entry->fileTransferStarted(fileName, size);
    accepted_files_->fileStarted(fileName, size, entry);
}

void VtdlDownloader::_onDownloadDataTransferred(qlonglong size, VtdlDownloadOperation*)
{
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_data_transferred skipped [dlop_null].");
        return;
    }
    if (!current_entry_) {
        qDebug("vtdl::downloader::on_dl_data_transferred skipped [dlprg_null].");
        return;
    }
    emit current_entry_->dataTransferred(size);
    desktop_->transfer_active(true);
    if (dl_state_ == DlState::Started) {
        dl_state_ = DlState::Transferring;
        schedule_refresh();
    }
}

void VtdlDownloader::_onDownloadTransferCompleted(QString fileName, VtdlDownloadOperation*)
{
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_completed skipped [dlop_null].");
        return;
    }
    if (VtdlDownloadEntry* entry = entry_for(fileName))
        emit entry->fileTransferCompleted(fileName);
}

void VtdlDownloader::_onDownloadTransferFailed(QString fileName, ushort reason, VtdlDownloadOperation*)
{
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_failed skipped [dlop_null].");
        return;
    }
    qDebug("vtdl::downloader::on_dl_transfer_failed (%s reason=%04x).", qUtf8Printable(fileName), reason);
    if (reason == fs::reason::write_error && !disk_full_) {
        const qint64 free = desktop_->free_space(save_to_);
        disk_full_ = free >= 0 && free < kDiskFullBytes;
    }
    failed_files_.append({fileName, reason});
    if (VtdlDownloadEntry* entry = entry_for(fileName))
        emit entry->fileTransferFailed(fileName, reason);
}

void VtdlDownloader::_onDownloadFilesAccepted(qlonglong size, qlonglong transferSize, qulonglong numFiles,
                                              QStringList fileNames, VtdlDownloadOperation*)
{
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_files_accepted skipped [dlop_null].");
        return;
    }
    Q_UNUSED(transferSize);
    accepted_files_->accept(size, numFiles, fileNames);
}

void VtdlDownloader::_onDownloadListed(qlonglong, qlonglong transferSizeAccepted, VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_listed ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_listed skipped [dlop_null].");
        return;
    }
    accepted_files_->listed();
    update_files_and_progress();
    // Only now are the folders' sizes known: the check before the download
    // saw the files alone.
    if (!desktop_->check_free_space(transferSizeAccepted, save_to_, this)) {
        suspend();
        abort();
        qDebug("vtdl::downloader::on_dl_listed skipped [free_space_refused].");
        return;
    }
    qDebug("vtdl::downloader::on_dl_listed done.");
}

// A directory without files has no file event to finish it; the whole
// download has completed, so it has too.
void VtdlDownloader::complete_empty_directories()
{
    for (int row = 0; row < entry_model_->rowCount(); ++row) {
        VtdlDownloadEntry* entry = entry_model_->entryAt(row);
        if (entry->isDirectory() && !entry->isCompleted() && !entry->isFailed() &&
            entry->fileProgressModel()->rowCount() == 0)
            emit entry->fileTransferCompleted(entry->name());
    }
}

void VtdlDownloader::_onDownloadFilesAcceptedDir(qulonglong numDirs, qulonglong numEmptyDirs,
                                                 VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_files_accepted_dir (dirs=%llu empty=%llu).", numDirs, numEmptyDirs);
}

void VtdlDownloader::_onDownloadFileConfirmationRequested(uint sourceIndex, QString, bool, qlonglong, QDateTime,
                                                          bool, QString, bool, qlonglong, QDateTime, QString, bool,
                                                          VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_file_confirmation_requested (index=%u).", sourceIndex);
}

void VtdlDownloader::_onDownloadViewDoubleClicked(QModelIndex index)
{
    qDebug("vtdl::downloader::on_dl_view_double_clicked ...");
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) {
        qDebug("vtdl::downloader::on_dl_view_double_clicked skipped [index_invalid].");
        return;
    }
    VtdlDirectoryProgressDialog::openFor(entry_model_->entryAt(index.row()), this);
    qDebug("vtdl::downloader::on_dl_view_double_clicked done.");
}
