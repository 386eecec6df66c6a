// The save folder: the user's choice of it, the "Saving to" line that shows
// it, the records a download keeps in it across launches, and the overwrite
// question about a file already there. Its texts are the window's (they are
// translated in the window's context).
#pragma once

#include "window/VtdlDownloadRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QWidget;
class VtdlDownloadOperation;
class VtqwLabel;
class VtqwOverwriteDialog;

namespace vtdl {
class VtdlServerConfiguration;
}

class VtdlSaveFolder : public QObject {
    Q_OBJECT

public:
    // `window` is the parent of the line's labels and of the dialogs.
    explicit VtdlSaveFolder(QWidget* window);

    // The "Saving to" line, hidden until a folder is chosen.
    QHBoxLayout* create_line();

    const QString& path() const { return path_; }
    bool is_chosen() const { return !path_.isEmpty(); }
    // The listing's base folder on the server, the entries' directory.
    const QString& base_directory() const { return base_directory_; }
    void set_base_directory(const QString& directory) { base_directory_ = directory; }
    const VtdlDownloadRecords& records() const { return records_; }
    VtdlDownloadRecords& records() { return records_; }

    // The folder dialog; empty when the user cancelled it.
    QString choose();
    // `folder` becomes the save folder, with this download's lock and the
    // record to continue from; false when another window holds the lock.
    bool claim(const QString& folder, const vtdl::VtdlServerConfiguration& server, const QDateTime& now);
    // The lock was refused: the user is told, and the folder, its index
    // entry and records are left to the window that runs the download.
    void refuse();
    void show_line();
    void hide_line();

    // Asks whether `op` overwrites a file already there; a Skip is reported
    // as skipChosen before the operation hears the answer.
    void ask_overwrite(VtdlDownloadOperation* op, const QString& source_path, qint64 source_size,
                       const QDateTime& source_time, const QString& target_path, qint64 target_size,
                       const QDateTime& target_time);
    // The open overwrite question is answered Skip: nobody will answer it.
    void close_overwrite_dialog();

signals:
    void skipChosen(QString name, bool apply_to_all);

private:
    QWidget* window_;
    QString path_;
    QString base_directory_;
    VtdlDownloadRecords records_;
    QPointer<VtqwOverwriteDialog> overwrite_dialog_;
    VtqwLabel* folder_icon_label_ = nullptr;
    VtqwLabel* saving_to_label_ = nullptr;
    VtqwLabel* link_label_ = nullptr;
};
