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

VtdlDirectoryProgressDialog::VtdlDirectoryProgressDialog(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwDialog(parent),
      m_entry(entry),
      m_currentFileLabel(new VtqwLabel(this)),
      m_bytesLabel(new VtqwLabel(this)),
      m_filesLabel(new VtqwLabel(this)),
      m_view(new VtdlDirectoryProgressView(this)),
      m_okButton(new QPushButton(tr("OK"), this))
{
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
                                                {tr("Current file:"), m_currentFileLabel},
                                                {tr("Number of bytes:"), m_bytesLabel},
                                                {tr("Number of files:"), m_filesLabel}};
    int line = 0;
    for (const auto& [caption, value] : rows) {
        auto* label = new VtqwLabel(caption, total);
        label->setBuddy(value);
        grid->addWidget(label, line, 0);
        grid->addWidget(value, line, 1);
        ++line;
    }
    layout->addWidget(total);

    refresh();

    m_view->setMinimumHeight(240);
    m_view->setContentsMargins(0, 0, 0, 0);
    m_view->setAutoScroll(true);
    m_view->setShowGrid(false);
    m_view->setSortingEnabled(false);
    m_view->verticalHeader()->hide();
    m_view->setItemDelegate(new VtdlDirectoryProgressItemDelegate(m_view));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (entry) {
        VtdlFileProgressModel* model = entry->fileProgressModel();
        m_view->setModel(model);
        m_view->setAccessibleName(tr("Files of %1").arg(entry->displayName()));
        const int widths[] = {12, 12, 40};
        for (int column = 0; column < 3; ++column)
            m_view->setColumnWidth(column, VtqwUtility::fontRelativeLength(widths[column], m_view));
        // The bar's longest texts stay whole in every language.
        m_view->setColumnWidth(0, VtqwUtility::columnWidthForTexts(m_view, VtdlFileProgress::statusTexts(),
                                                                   m_view->columnWidth(0)));
        model->reset();
    }
    layout->addWidget(m_view);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(m_okButton, &QPushButton::pressed, this, &QDialog::accept);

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
    QPointer<VtdlFileProgressModel> model = entry->fileProgressModel();
    model->setUpdatesEnabled(true);
    auto* dialog = new VtdlDirectoryProgressDialog(entry, parent);
    dialog->setWindowTitle(tr("Detail of transfer on %1").arg(entry->displayName()));
    dialog->exec();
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
    if (!m_entry)
        return;
    const QString below = m_entry->currentFileBelowItem();
    m_currentFileLabel->setText(below.isEmpty() ? QStringLiteral("-") : below);

    const VtdlFileProgressModel* files = m_entry->fileProgressModel();
    // A size still open (its share of the accepted files is not known yet) is
    // shown as unknown, not as a negative count.
    const qint64 size = m_entry->displayedSize();
    QString bytes = VtfsUtility::dataSizeText(m_entry->bytesDone()) + QStringLiteral(" / ")
        + (size < 0 ? QStringLiteral("--B") : VtfsUtility::dataSizeText(size));
    if (!m_entry->isSizeFixed())
        bytes += tr(" [Counting total size ...]");
    // One text, so that a language may order both counts its own way.
    QString count = tr("%1 files / %2 files").arg(files->completedCount()).arg(files->rowCount());
    if (!m_entry->isListed())
        count += tr(" [Listing files ...]");
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::update_total_bytes_and_files size=%d/%lld/%lld, files=%d/%lld/%lld",
               int(m_entry->isSizeFixed()), static_cast<long long>(m_entry->bytesDone()),
               static_cast<long long>(m_entry->displayedSize()), int(m_entry->isListed()),
               static_cast<long long>(files->completedCount()), static_cast<long long>(files->rowCount()));
    m_bytesLabel->setText(bytes);
    m_filesLabel->setText(count);
    VTDL_TRACE("vtdl::dl::entry::dl_prgs_diag::update_total_bytes_and_files done (%s, %s).",
               qUtf8Printable(bytes), qUtf8Printable(count));
}
