/*
 * Keeps the chosen save folder and runs the user interface around it. claim() stores the path and
 * takes the download's lock, after which show_line() displays the folder or refuse() explains the
 * conflict and forgets it. Overwrite questions are answered asynchronously: ask_overwrite() opens
 * a dialog, and its finished signal carries the choice back to the operation. create_line() has to
 * run before the line is shown or hidden, because it makes the labels.
 */
#include "window/VtdlSaveFolder.h"

#include "app/VtdlServerConfiguration.h"
#include "seqop/VtdlDownloadOperation.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwOverwriteDialog.h"
#include "widgets/VtqwUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QUrl>

// The dialog's choice reaches the operation as a plain int, so the two enumerations must keep
// equal values.
static_assert(int(VtqwOverwriteDialog::Choice::Overwrite) == int(VtdlDownloadOperation::OverwriteAnswer::Overwrite) &&
              int(VtqwOverwriteDialog::Choice::Skip) == int(VtdlDownloadOperation::OverwriteAnswer::Skip) &&
              int(VtqwOverwriteDialog::Choice::KeepBoth) == int(VtdlDownloadOperation::OverwriteAnswer::KeepBoth));

VtdlSaveFolder::VtdlSaveFolder(QWidget* window) : QObject(window), window_(window) {}

QHBoxLayout* VtdlSaveFolder::create_line()
{
    // The layout has no parent yet; the caller has to install it. The labels already belong to the
    // window.
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->setContentsMargins(8, 4, 0, 0);
    folder_icon_label_ = new VtqwLabel(window_);
    folder_icon_label_->setPixmap(QIcon(QStringLiteral(":icons/Folder.svg")).pixmap(16, 16));
    saving_to_label_ = new VtqwLabel(QCoreApplication::translate("VtdlDownloader", "Saving to : "), window_);
    link_label_ = new VtqwLabel(window_);
    link_label_->setObjectName(QStringLiteral("saveToLink"));
    link_label_->setTextFormat(Qt::RichText);
    link_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link_label_->setOpenExternalLinks(true);
    link_label_->setAccessibleName(QCoreApplication::translate("VtdlDownloader", "Saving to : "));
    for (VtqwLabel* label : {folder_icon_label_, saving_to_label_, link_label_}) {
        label->setVisible(false);
        line->addWidget(label);
    }
    line->addStretch();
    return line;
}

QString VtdlSaveFolder::choose()
{
    return VtqwUtility::chooseFolder(
        window_, QCoreApplication::translate("VtdlDownloader", "Choose a folder to save files"), QDir::homePath());
}

bool VtdlSaveFolder::claim(const QString& folder, const vtdl::VtdlServerConfiguration& server, const QDateTime& now)
{
    // Stored even if the claim then fails, because refuse() names this folder in its message.
    path_ = folder;
    return records_.claim(server.host, server.port, server.session_id, path_, now);
}

void VtdlSaveFolder::refuse()
{
    // The warning runs its own event loop, in which this object may be destroyed; the guard is
    // tested before any member is used again.
    QPointer<VtdlSaveFolder> self(this);
    const QString text = QCoreApplication::translate("VtdlDownloader",
                                                     "This download into \"%1\" is already running in another "
                                                     "window. This window closes without downloading.");
    VtqwMessageBox::warning(window_, QCoreApplication::translate("VtdlDownloader", "Download already running"),
                            text.arg(QDir::toNativeSeparators(path_)), QMessageBox::Ok);
    if (!self)
        return;
    // Its index entry and records belong to the running window.
    records_.give_up();
    // is_chosen() answers false from here on.
    path_.clear();
}

void VtdlSaveFolder::show_line()
{
    const QString url = QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded);
    link_label_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(url.toHtmlEscaped(), QDir::toNativeSeparators(path_).toHtmlEscaped()));
    link_label_->setAccessibleName(QCoreApplication::translate("VtdlDownloader", "Saving to : ") +
                                   QDir::toNativeSeparators(path_));
    for (VtqwLabel* label : {folder_icon_label_, saving_to_label_, link_label_})
        label->setVisible(true);
}

void VtdlSaveFolder::hide_line()
{
    for (VtqwLabel* label : {folder_icon_label_, saving_to_label_, link_label_})
        label->setVisible(false);
}

void VtdlSaveFolder::ask_overwrite(VtdlDownloadOperation* op, const QString& source_path, qint64 source_size,
                                   const QDateTime& source_time, const QString& target_path, qint64 target_size,
                                   const QDateTime& target_time)
{
    // A dialog still open belongs to a question released without its answer;
    // answering it now would answer this one.
    if (overwrite_dialog_) {
        // Removes the finished handler below, so the old dialog can no longer answer. That handler
        // would also have deleted the dialog, hence the explicit deleteLater().
        overwrite_dialog_->disconnect(this);
        overwrite_dialog_->deleteLater();
    }
    auto* dialog = new VtqwOverwriteDialog(window_);
    // With the save folder /save, the target /save/a/b.txt gives "a/b.txt". A result starting with
    // ".." is replaced by the source path in the dialog, while skipChosen still carries the
    // relative name.
    const QString name = QDir(path_).relativeFilePath(target_path);
    dialog->setFile(QDir::toNativeSeparators(name.startsWith(QLatin1String("..")) ? source_path : name), target_size,
                    target_time, source_size, source_time);
    // The operation may be gone before the user answers; the answer is then dropped and only the
    // dialog is cleaned up.
    QPointer<VtdlDownloadOperation> asking(op);
    connect(dialog, &QDialog::finished, this, [this, dialog, asking, name](int) {
        if (asking) {
            if (dialog->choice() == VtqwOverwriteDialog::Choice::Skip)
                emit skipChosen(name, dialog->applyToAll());
            asking->onOverwriteResponded(int(dialog->choice()), dialog->applyToAll());
        }
        dialog->deleteLater();
    });
    overwrite_dialog_ = dialog;
    // Returns at once, without waiting for the answer.
    dialog->open();
}

void VtdlSaveFolder::close_overwrite_dialog()
{
    // The pointer clears itself when the dialog is destroyed, so this is a no-op with no dialog
    // left.
    if (overwrite_dialog_) {
        // finished() answers Skip, and the dialog deletes itself.
        overwrite_dialog_->reject();
        overwrite_dialog_ = nullptr;
    }
}
