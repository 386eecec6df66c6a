// What the desktop is told when a download stops: whether a notification
// goes out, its one-line text (what happened and what happens next) and the
// urgency and category hints that let the desktop sort it.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace vtdl {

class VtdlEndNotice {
    Q_DECLARE_TR_FUNCTIONS(VtdlEndNotice)
public:
    enum Kind {
        Completed,
        // Stopped by itself; the program resumes after a countdown.
        Interrupted,
        // A file could not be written for lack of space; waits for the user.
        DiskFull,
        // The user's own doing: nothing to tell.
        Suspended,
        Aborted,
    };
    enum Urgency { Low = 0, Normal = 1, Critical = 2 };

    VtdlEndNotice(Kind kind, const QString& folder, bool disconnected = false, int resumeInSeconds = 0)
        : kind_(kind), folder_(folder), disconnected_(disconnected), resume_in_seconds_(resumeInSeconds)
    {
    }

    Kind kind() const { return kind_; }
    const QString& folder() const { return folder_; }
    bool notifies() const { return kind_ == Completed || kind_ == Interrupted || kind_ == DiskFull; }
    QString summary() const;
    QString body() const;
    int urgency() const { return kind_ == DiskFull ? Critical : Normal; }
    QString category() const;

private:
    Kind kind_;
    QString folder_;
    bool disconnected_;
    int resume_in_seconds_;
};

}  // namespace vtdl
