// Overall percentage and time left of a download, from a smoothed rate of
// the bytes that really arrive: the connection's statistics, once a second.
// The bytes done are no measure of speed: files found complete (a continued
// download, files already in the folder) count as done at once. An
// exponential average keeps bursts and pauses of single files from making
// the time left jump about.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

class VtdlTransferEstimate {
    Q_DECLARE_TR_FUNCTIONS(VtdlTransferEstimate)
public:
    // Weight of the newest sample in the average.
    static constexpr double kSmoothing = 0.3;

    // Bytes received in the last second. The first second with data after
    // a start or a pause is only partly covered by the transfer, so its
    // sample would understate the rate and, as the seed of the average, keep
    // the time left too high for seconds: it is left out, and the next,
    // whole second seeds the average.
    void sampleRate(double bytesPerSecond);
    // Forgets the rate (suspended, or no statistics any more): the time left
    // is unknown until the second sample with data.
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
    // A partial first second has been seen since the start or the pause.
    bool warmed_up_ = false;
};
