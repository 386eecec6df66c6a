// The window's status bar: file and data counters with the time left, the
// elapsed time, the connection, transport and lock indicators and the
// throughput. It shows what the window tells it; the texts are the window's.
#pragma once

#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlTransferEstimate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>

class QMainWindow;
class VtqwLabel;

class VtdlStatusPanel : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kThroughputResetMs = 1500;

    VtdlStatusPanel(Clock now, QObject* parent);

    void create(QMainWindow* window);

    // Counters. A burst of changes is folded into one totalsDue per
    // interval, as the totals walk every entry; a change after a quiet
    // interval is due at the end of the event-loop turn, so that it needs
    // no wake-up of its own.
    void schedule_totals();
    void show_totals(const VtdlDownloadEntryModel::Totals& totals, bool running, bool idle, bool suspended);
    void clear_totals();
    void pause_estimate() { estimate_.pause(); }

    // Elapsed time: from the first download start, counted while connected.
    void download_started();
    void download_completed();

    void show_connection(bool connected, const QString& transport, bool secure, bool completed);
    void show_stat(qulonglong tx, qulonglong rx);
    void show_throughput(double rate, const QString& text);
    void reset_throughput();
    // The reset timer's end: zero once the statistics have been silent.
    void throughput_timed_out();

signals:
    void totalsDue();
    void throughputResetDue();
    void protocolInfoClicked();

private:
    void update_elapsed();
    void fit_labels();
    QSize throughput_icon_size() const;

    Clock now_;
    bool connected_ = false;
    QDateTime download_started_;
    QDateTime last_stat_time_;
    VtdlTransferEstimate estimate_;
    bool estimating_ = false;  // a download runs: the statistics feed the estimate
    QTimer throughput_reset_timer_;
    QTimer totals_timer_;
    QElapsedTimer totals_shown_;
    QTimer elapsed_timer_;
    VtqwLabel* files_label_ = nullptr;
    VtqwLabel* data_label_ = nullptr;
    VtqwLabel* estimate_label_ = nullptr;
    VtqwLabel* elapsed_label_ = nullptr;
    VtqwLabel* connection_icon_label_ = nullptr;
    VtqwLabel* transport_label_ = nullptr;
    VtqwLabel* lock_icon_label_ = nullptr;
    VtqwLabel* throughput_text_label_ = nullptr;
    VtqwLabel* throughput_icon_label_ = nullptr;
    QList<VtqwLabel*> labels_;
};
