/*
 * Runs a modal window with the totals of one directory item above a table of its files. The table
 * reads the entry's own file model, while the labels are rewritten by refresh, which the event
 * slots call and which takes its values from the entry, not from the event's arguments. openFor
 * switches the model's updates on for as long as the window is open.
 */
#include "progress/VtdlDirectoryProgressDialog.h"

#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDirectoryProgressItemDelegate.h"
#include "progress/VtdlDirectoryProgressView.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlProgressTrace.h"
#include "widgets/VtqwUtility.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// A null entry gives a dialog with an empty table, no event connections and labels that refresh
// leaves untouched.
VtdlDirectoryProgressDialog::VtdlDirectoryProgressDialog(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwDialog(parent),
      entry_(entry),
      current_file_label_(new VtqwLabel(this)),
      bytes_label_(new VtqwLabel(this)),
      files_label_(new VtqwLabel(this)),
      view_(new VtdlDirectoryProgressView(this)),
      ok_button_(new QPushButton(tr("OK"), this))
{
    // CustomizeWindowHint drops the default title bar controls, so the title and the close button
    // have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(430);
    // Named from the start, also when shown other than through openFor.
    if (entry)
        setWindowTitle(tr("Detail of transfer on %1").arg(entry->displayName()));
    auto* layout = new QVBoxLayout(this);

    auto* total = new QGroupBox(tr("Total"), this);
    auto* grid = new QGridLayout(total);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    // Without a parent until the grid takes it, so it follows its caption.
    auto* source = new VtqwLabel(entry ? entry->displayName() : QString());
    // Each caption is its value's buddy, so a screen reader names the value by it.
    const std::pair<QString, QLabel*> rows[] = {{tr("Source Directory:"), source},
                                                {tr("Current file:"), current_file_label_},
                                                {tr("Number of bytes:"), bytes_label_},
                                                {tr("Number of files:"), files_label_}};
    int line = 0;
    for (const auto& [caption, value] : rows) {
        auto* label = new VtqwLabel(caption, total);
        label->setBuddy(value);
        grid->addWidget(label, line, 0);
        grid->addWidget(value, line, 1);
        ++line;
    }
    layout->addWidget(total);

    // The events only report later changes, so the present state is filled in here.
    refresh();

    view_->setMinimumHeight(240);
    view_->setContentsMargins(0, 0, 0, 0);
    view_->setAutoScroll(true);
    view_->setShowGrid(false);
    view_->setSortingEnabled(false);
    view_->verticalHeader()->hide();
    // The view does not take ownership of a delegate; having the view as its parent is what gets
    // this one deleted.
    view_->setItemDelegate(new VtdlDirectoryProgressItemDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (entry) {
        VtdlFileProgressModel* model = entry->fileProgressModel();
        // The model goes in before the widths, because the columns it brings must exist before
        // they can be sized.
        view_->setModel(model);
        view_->setAccessibleName(tr("Files of %1").arg(entry->displayName()));
        // These are not pixels: fontRelativeLength turns them into widths that go with the view's
        // font.
        const int widths[] = {12, 12, 40};
        for (int column = 0; column < 3; ++column)
            view_->setColumnWidth(column, VtqwUtility::fontRelativeLength(widths[column], view_));
        // The bar's longest texts stay whole in every language.
        view_->setColumnWidth(0, VtqwUtility::columnWidthForTexts(view_, VtdlFileProgress::statusTexts(),
                                                                   view_->columnWidth(0)));
        model->reset();
    }
    layout->addWidget(view_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok_button_);
    layout->addLayout(buttons);
    layout->addStretch();
    // Pressed, not clicked, so the dialog closes when the mouse button goes down.
    connect(ok_button_, &QPushButton::pressed, this, &QDialog::accept);

    // The entry connected its own handlers in its constructor. Qt calls slots in the order of
    // connection, so with direct connections the entry has already taken an event in when refresh
    // reads its state.
    if (entry) {
        connect(entry, &VtdlDownloadEntry::fileInformationDetermined, this,
                &VtdlDirectoryProgressDialog::_onFileInformationDetermined);
        connect(entry, &VtdlDownloadEntry::filesAccepted, this, &VtdlDirectoryProgressDialog::_onFilesAccepted);
        connect(entry, &VtdlDownloadEntry::filesListed, this, &VtdlDirectoryProgressDialog::_onFilesListed);
        connect(entry, &VtdlDownloadEntry::fileTransferStarted, this,
                &VtdlDirectoryProgressDialog::_onFileTransferStarted);
        connect(entry, &VtdlDownloadEntry::dataTransferred, this,
                &VtdlDirectoryProgressDialog::_onDataTransferred);
        connect(entry, &VtdlDownloadEntry::fileTransferCompleted, this,
                &VtdlDirectoryProgressDialog::_onFileTransferCompleted);
        connect(entry, &VtdlDownloadEntry::fileTransferFailed, this,
                &VtdlDirectoryProgressDialog::_onFileTransferFailed);
        // A size settled from the accepted files comes without a transfer event.
        connect(entry, &VtdlDownloadEntry::fileInformationUpdated, this, [this](const QString&, bool dataOnly) {
            // Byte progress arrives with dataOnly set, and dataTransferred has refreshed for it
            // already.
            if (!dataOnly)
                refresh();
        });
    }
}

void VtdlDirectoryProgressDialog::openFor(VtdlDownloadEntry* entry, QWidget* parent)
{
    if (!entry || !entry->isDirectory())
        return;
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::open ...");
    // The model is a child of the entry. exec runs an event loop in which the entry may be
    // destroyed, so the model is checked again through this pointer before it is used afterwards.
    QPointer<VtdlFileProgressModel> model = entry->fileProgressModel();
    // Switched on before the dialog is built and off again after it closes, so both calls have to
    // stay paired around exec.
    model->setUpdatesEnabled(true);
    auto* dialog = new VtdlDirectoryProgressDialog(entry, parent);
    dialog->setWindowTitle(tr("Detail of transfer on %1").arg(entry->displayName()));
    dialog->exec();
    // exec returns without deleting the dialog, which would otherwise stay with its parent, one
    // more for each opening.
    dialog->deleteLater();
    if (model)
        model->setUpdatesEnabled(false);
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::open done.");
}

void VtdlDirectoryProgressDialog::_onFileInformationDetermined(const QString&, const QString&, qint64, bool)
{
    refresh();
}

void VtdlDirectoryProgressDialog::_onFilesAccepted(qint64, qint64, quint64, const QStringList&)
{
    refresh();
}

void VtdlDirectoryProgressDialog::_onFilesListed(bool)
{
    refresh();
}

void VtdlDirectoryProgressDialog::_onFileTransferStarted(const QString&, qint64)
{
    refresh();
}

// Runs for each data event without a throttle, so whatever is added to refresh is paid for at that
// rate.
void VtdlDirectoryProgressDialog::_onDataTransferred(qint64)
{
    refresh();
}

void VtdlDirectoryProgressDialog::_onFileTransferCompleted(const QString&)
{
    refresh();
}

void VtdlDirectoryProgressDialog::_onFileTransferFailed(const QString&, quint16)
{
    refresh();
}

void VtdlDirectoryProgressDialog::refresh()
{
    // Once the entry is gone the labels keep their last texts.
    if (!entry_)
        return;
    const QString below = entry_->currentFileBelowItem();
    current_file_label_->setText(below.isEmpty() ? QStringLiteral("-") : below);

    // Rows are added when files are accepted, or at their start if they were not announced, so the
    // row count can run ahead of the started files.
    const VtdlFileProgressModel* files = entry_->fileProgressModel();
    // A size still open (its share of the accepted files is not known yet) is
    // shown as unknown, not as a negative count.
    const qint64 size = entry_->displayedSize();
    QString bytes = VtfsUtility::dataSizeText(entry_->bytesDone()) + QStringLiteral(" / ")
        + (size < 0 ? QStringLiteral("--B") : VtfsUtility::dataSizeText(size));
    // The number before this note may still grow: for an item with mixed batches it is the sum of
    // the files started so far.
    if (!entry_->isSizeFixed())
        bytes += tr(" [Counting total size ...]");
    // One text, so that a language may order both counts its own way.
    QString count = tr("%1 files / %2 files").arg(files->completedCount()).arg(files->rowCount());
    // Listing and size end separately. An item that is listed but waits for its share of a batch
    // loses this note while the bytes still show theirs.
    if (!entry_->isListed())
        count += tr(" [Listing files ...]");
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::update_total_bytes_and_files size=%d/%lld/%lld, files=%d/%lld/%lld",
               int(entry_->isSizeFixed()), static_cast<long long>(entry_->bytesDone()),
               static_cast<long long>(entry_->displayedSize()), int(entry_->isListed()),
               static_cast<long long>(files->completedCount()), static_cast<long long>(files->rowCount()));
    bytes_label_->setText(bytes);
    files_label_->setText(count);
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::update_total_bytes_and_files done (%s, %s).",
               qUtf8Printable(bytes), qUtf8Printable(count));
}
