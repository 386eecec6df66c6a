// The top-level items of the download as table rows, with rate-limited row
// updates, the lookup of the item a path belongs to and the download totals.
#pragma once

#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlPathHash.h"
#include "progress/VtdlRowUpdateThrottle.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <unordered_map>

class VtdlDownloadEntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ProgressColumn = 1, SizeColumn = 2, CurrentFileColumn = 3, ColumnCount = 4 };

    struct Totals {
        quint64 files_done = 0;
        quint64 files_known = 0;
        quint64 bytes_done = 0;
        quint64 bytes_total = 0;
        bool any_size_open = false;
    };

    explicit VtdlDownloadEntryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QModelIndex addEntry(const QString& name);
    QModelIndex findEntry(const QString& path) const;
    Totals totals() const;
    bool showFullPath() const { return show_full_path_; }
    void setShowFullPath(bool show) { show_full_path_ = show; }
    bool updatesEnabled() const { return throttle_.isEnabled(); }
    void setUpdatesEnabled(bool enabled) { throttle_.setEnabled(enabled); }

    VtdlDownloadEntry* entryAt(int row) const;
    int rowOf(const VtdlDownloadEntry* entry) const { return row_by_entry_.value(entry, -1); }
    // Tells every entry whether the download is suspended.
    void setSuspended(bool suspended);
    static VtdlDownloadEntry* entryOf(const QModelIndex& index);
    QStringList sources() const;
    // The widest text the size column shows (a size of four digits while the
    // listing runs), for a column that shows it whole.
    static QString widestSizeText();
    // Appends every entry's full path, in row order, to a download operation.
    template <typename Operation>
    void collectSources(Operation* operation) const
    {
        for (const VtdlDownloadEntry* entry : entries_)
            operation->add_source(entry->fullPath());
    }

signals:
    void rowHeightUpdateRequested(const QModelIndex& index);
    void filesListed(bool whole);

public slots:
    void _onFilesListed(bool whole);
    void _onCurrentFileTransferChanged(const QString& path);
    void _onFileInformationUpdated(const QString& name, bool dataOnly);

private:
    QString sizeText(const QModelIndex& index, const VtdlDownloadEntry* entry) const;
    static QString currentFileText(const VtdlDownloadEntry* entry);
    void requestRowUpdate(const QModelIndex& index, bool forced);

    QList<VtdlDownloadEntry*> entries_;
    std::unordered_map<QString, QModelIndex, VtdlPathHash> index_by_name_;
    QHash<const VtdlDownloadEntry*, int> row_by_entry_;
    bool show_full_path_ = false;
    VtdlRowUpdateThrottle throttle_;
    QIcon folder_icon_;
    QIcon file_icon_;
};
