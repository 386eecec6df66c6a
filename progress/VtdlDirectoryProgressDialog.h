// Modal detail of one directory item: its totals and the per-file table.
#pragma once

#include "widgets/VtqwDialog.h"
#include "widgets/VtqwLabel.h"
#include <QPointer>
#include <QStringList>

class QPushButton;
class VtdlDirectoryProgressView;
class VtdlDownloadEntry;

class VtdlDirectoryProgressDialog : public VtqwDialog {
    Q_OBJECT
public:
    explicit VtdlDirectoryProgressDialog(VtdlDownloadEntry* entry, QWidget* parent = nullptr);

    // Shows the dialog for a directory entry and returns when it is closed;
    // a file entry opens nothing.
    static void openFor(VtdlDownloadEntry* entry, QWidget* parent);

    VtqwLabel* currentFileLabel() const { return current_file_label_; }
    VtqwLabel* bytesLabel() const { return bytes_label_; }
    VtqwLabel* filesLabel() const { return files_label_; }
    VtdlDirectoryProgressView* view() const { return view_; }
    QPushButton* okButton() const { return ok_button_; }

public slots:
    void _onFileInformationDetermined(const QString& dirPath, const QString& fileName, qint64 size, bool directory);
    void _onFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles, const QStringList& fileNames);
    void _onFilesListed(bool whole);
    void _onFileTransferStarted(const QString& fileName, qint64 size);
    void _onDataTransferred(qint64 sizeTransferred);
    void _onFileTransferCompleted(const QString& fileName);
    void _onFileTransferFailed(const QString& fileName, quint16 reason);

private:
    void refresh();

    QPointer<VtdlDownloadEntry> entry_;
    VtqwLabel* current_file_label_;
    VtqwLabel* bytes_label_;
    VtqwLabel* files_label_;
    VtdlDirectoryProgressView* view_;
    QPushButton* ok_button_;
};
