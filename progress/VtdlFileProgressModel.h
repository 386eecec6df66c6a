// One row per file of a download item: the per-file table of the directory
// progress dialog and the file counters of the totals.
#pragma once

#include "progress/VtdlFileProgress.h"
#include "progress/VtdlPathHash.h"
#include "progress/VtdlRowUpdateThrottle.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <unordered_map>

class VtdlFileProgressModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ProgressColumn = 0, SizeColumn = 1, PathColumn = 2, ColumnCount = 3 };

    explicit VtdlFileProgressModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QModelIndex add(const QString& path, qint64 size, bool announce, bool* added = nullptr);
    QModelIndex find(const QString& path) const;
    bool ensure(const QString& path, qint64 size, bool* added);
    bool start(const QString& path, qint64 size, bool* added, qint64* takenBack);
    bool addBytes(const QString& path, qint64 count);
    bool complete(const QString& path);
    bool fail(const QString& path, quint16 reason);

    quint32 completedCount() const { return completed_count_; }
    quint32 finishedCount() const { return finished_count_; }

    // Kept up to date so that an item's size can be summed without a walk.
    int unknownSizeCount() const { return unknown_size_count_; }
    qint64 knownSizeSum() const { return known_size_sum_; }

    VtdlFileProgress* progressAt(int row) const;
    // The words of a failure reason on one line; the code where it has none.
    // Not a proxy code: the user chose to keep the file in the folder, and
    // the proxy's refusal to write it is no fault of the file.
    static constexpr quint16 kSkippedReason = 0xAFFE;
    static QString reasonLine(quint16 reason);
    static VtdlFileProgress* progressOf(const QModelIndex& index);

    void reset();
    bool updatesEnabled() const { return throttle_.isEnabled(); }
    void setUpdatesEnabled(bool enabled) { throttle_.setEnabled(enabled); }

signals:
    void rowHeightUpdateRequested(const QModelIndex& index);

private:
    VtdlFileProgress* record(const QString& path) const;
    void setRecordSize(VtdlFileProgress* progress, qint64 size);
    void requestRowUpdate(const QModelIndex& index, bool forced);
    static void countUp(quint32& counter);

    QList<VtdlFileProgress*> rows_;
    std::unordered_map<QString, QModelIndex, VtdlPathHash> index_by_path_;
    quint32 completed_count_ = 0;
    quint32 finished_count_ = 0;

    int unknown_size_count_ = 0;
    qint64 known_size_sum_ = 0;
    VtdlRowUpdateThrottle throttle_;
};
