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
        : m_kind(kind), m_folder(folder), m_disconnected(disconnected), m_resumeInSeconds(resumeInSeconds)
    {
    }

    Kind kind() const { return m_kind; }
    const QString& folder() const { return m_folder; }
    bool notifies() const { return m_kind == Completed || m_kind == Interrupted || m_kind == DiskFull; }
    QString summary() const;
    QString body() const;
    int urgency() const { return m_kind == DiskFull ? Critical : Normal; }
    QString category() const;

private:
    Kind m_kind;
    QString m_folder;
    bool m_disconnected;
    int m_resumeInSeconds;
};

}  // namespace vtdl
