// One row per file of a download item: the per-file table of the directory
// progress dialog and the file counters of the totals. A row is a plain
// record and its path a number in a shared index, so that a folder of a
// million files costs tens of megabytes, not hundreds.
#pragma once

#include "progress/VtdlFileProgress.h"
#include "progress/VtdlPathIndex.h"
#include "progress/VtdlRowUpdateThrottle.h"

#include <QAbstractTableModel>
#include <QString>

#include <deque>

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

    // A row's record stays where it is while rows are added.
    const VtdlFileProgress* progressAt(int row) const;
    QString pathAt(int row) const { return paths_.at(row); }
    // The words of a failure reason on one line; the code where it has none.
    // Not a proxy code: the user chose to keep the file in the folder, and
    // the proxy's refusal to write it is no fault of the file.
    static constexpr quint16 kSkippedReason = 0xAFFE;
    static QString reasonLine(quint16 reason);
    static const VtdlFileProgress* progressOf(const QModelIndex& index);

    void reset();
    bool updatesEnabled() const { return throttle_.isEnabled(); }
    void setUpdatesEnabled(bool enabled) { throttle_.setEnabled(enabled); }

signals:
    void rowHeightUpdateRequested(const QModelIndex& index);

private:
    VtdlFileProgress* record(const QString& path, int* row = nullptr);
    void setRecordSize(VtdlFileProgress& progress, qint64 size);
    void requestRowUpdate(int row, bool forced);
    static void countUp(quint32& counter);

    // Row numbers are the path numbers; a deque grows without moving records.
    std::deque<VtdlFileProgress> rows_;
    VtdlPathIndex paths_;
    quint32 completed_count_ = 0;
    quint32 finished_count_ = 0;

    int unknown_size_count_ = 0;
    qint64 known_size_sum_ = 0;
    VtdlRowUpdateThrottle throttle_;
};
