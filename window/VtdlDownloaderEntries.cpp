// The listing turned into download entries, one per event-loop turn; the
// operation's own listing and the confirmations it asks for.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlPreferences.h"
#include "fs/base/VtfsReasonCode.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlListedFile.h"
#include "window/VtdlEntriesArea.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"


// Walks the listing file by file, giving each one a row in the entry model, then checks the disk
// before the download is set up. _onListed starts the walk by emitting nextFileEntry, and each
// step emits it again until no file is left. An empty directory with a null file then goes out
// through fileEntryRequested, which finishes the entries area and emits progressesRendered. Free
// space is checked twice: before the download, from the entries' totals, and again once the
// operation has made its own listing. A refusal aborts either time.
void VtdlDownloader::_onListed(VtdlListOperation* op)
{
    VtdlScopedLog log("vtdl::downloader::on_listed");
    save_folder_->set_base_directory(op->listed_files().base_path());
    entries_area_->show_listing();
    op->listed_files().rewind();
    emit nextFileEntry(op);
}

void VtdlDownloader::_onNextFileEntry(VtdlListOperation* op)
{
    VtdlListedFiles& files = op->listed_files();
    if (!files.has_next()) {
        emit fileEntryRequested(QString(), nullptr);
        return;
    }
    // A null file is passed over and the walk goes on; stopping here would leave the end marker
    // unsent and the download never set up.
    if (VtdlListedFile* file = files.next())
        add_file_entry(save_folder_->base_directory(), file);
    emit nextFileEntry(op);
}

void VtdlDownloader::_onFileEntryRequested(QString directory, VtdlListedFile* file)
{
    // The entry's own lines end this step (add_file_entry).
    qDebug("vtdl::downloader::on_file_entry_requested ...");
    if (directory.isEmpty() || !file) {
        entries_area_->finish();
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
    entries_area_->add(entry);
    // Connected before the emit below, so that the window also hears of an update the entry makes
    // in answer to it.
    connect(entry, &VtdlDownloadEntry::fileInformationUpdated, this, &VtdlDownloader::_onFileInformationUpdated);
    // A folder goes out with size -1, as its size is not known yet; a 500-byte file goes out with
    // 500 and false.
    emit entry->fileInformationDetermined(directory, file->name(), file->is_dir() ? -1 : file->size(),
                                          file->is_dir());
    qDebug("vtdl::downloader::on_file_entry_requested done.");
}

void VtdlDownloader::_onProgressesRendered()
{
    VtdlScopedLog log("vtdl::downloader::on_progresses_rendered");
    // From here on _onFileSystemExceptionThrown can treat an error as a suspended download instead
    // of a failed listing.
    steps_.listed = true;
    emit listedConsumed();
    schedule_refresh();
    if (!preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->accept();
    const VtdlDownloadEntryModel::Totals totals = update_files_and_progress();
    // Only what is still missing has to fit: 1000 bytes in total with 400 done asks for 600.
    const qint64 needed = static_cast<qint64>(totals.bytes_total) - static_cast<qint64>(totals.bytes_done);
    if (!desktop_->check_free_space(needed, save_to(), this)) {
        abort();
        log.skipped("free_space_refused");
        return;
    }
    setup_to_download();
}

// --- The operation's own listing and its confirmations ------------------------

void VtdlDownloader::check_disk_after_failure(quint16 reason)
{
    if (reason == fs::reason::write_error && !steps_.disk_full) {
        const qint64 free = desktop_->free_space(save_to());
        // A negative figure leaves the flag false, while 0 sets it. Once set it stays, as the
        // outer test then skips the measurement.
        steps_.disk_full = free >= 0 && free < kDiskFullBytes;
    }
}

void VtdlDownloader::_onDownloadListed(qlonglong, qlonglong transferSizeAccepted, VtdlDownloadOperation*)
{
    VtdlScopedLog log("vtdl::downloader::on_dl_listed");
    if (!download_operation_) {
        log.skipped("dlop_null");
        return;
    }
    // The entries have heard of the listing first (the router subscribes
    // before the window).
    update_files_and_progress();
    // Only now are the folders' sizes known: the check before the download
    // saw the files alone.
    if (!desktop_->check_free_space(transferSizeAccepted, save_to(), this)) {
        // Unlike at the first check, an operation exists by now, so it is suspended before the
        // window aborts.
        suspend();
        abort();
        log.skipped("free_space_refused");
        return;
    }
}

void VtdlDownloader::_onDownloadFileConfirmationRequested(uint sourceIndex, QString, bool, qlonglong, QDateTime,
                                                          bool, QString, bool, qlonglong, QDateTime, QString, bool,
                                                          VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_file_confirmation_requested (index=%u).", sourceIndex);
}

void VtdlDownloader::_onDownloadViewDoubleClicked(QModelIndex index)
{
    VtdlScopedLog log("vtdl::downloader::on_dl_view_double_clicked");
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) {
        log.skipped("index_invalid");
        return;
    }
    // The row alone picks the entry, so a double click in any column opens the same one.
    VtdlDirectoryProgressDialog::openFor(entry_model_->entryAt(index.row()), this);
}
