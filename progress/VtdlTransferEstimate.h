// Overall percentage and time left of a download, from a smoothed rate of
// the bytes done: the rate is an exponential average over samples at least
// half a second apart, so that bursts and pauses of single files do not make
// the time left jump about.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

class VtdlTransferEstimate {
    Q_DECLARE_TR_FUNCTIONS(VtdlTransferEstimate)
public:
    static constexpr qint64 kSampleMs = 500;
    // Weight of the newest sample in the average.
    static constexpr double kSmoothing = 0.3;

    // bytesDone at an elapsed time in milliseconds (a clock of the caller's).
    void sample(qint64 bytesDone, qint64 elapsedMs);
    // Stops the rate: after a pause the next samples start it afresh.
    void pause();

    // Bytes per second; negative while not known.
    double rate() const { return rate_; }
    // Whole seconds left; negative while not known.
    qint64 secondsLeft(qint64 bytesDone, qint64 bytesTotal) const;
    // "42%, 01:20 left", "42%" while the time is not known, "42%, suspended";
    // empty without a total.
    QString text(qint64 bytesDone, qint64 bytesTotal, bool suspended = false) const;
    static QString durationText(qint64 seconds);

private:
    double rate_ = -1.0;
    qint64 last_bytes_ = -1;
    qint64 last_ms_ = 0;
};
