// The real main window, started from a launch URL against the staged terminal
// proxy and a generated server root, with a "user" that answers its dialogs:
// every message box is recorded and answered, the folder dialog gets the
// destination typed in (or is cancelled).
#pragma once

#include "app/VtdlLaunchUrl.h"
#include "support_ui_stall_probe.h"
#include "window/VtdlDownloader.h"

#include <QByteArray>
#include <QMessageBox>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <sys/types.h>

namespace wintest {

// The staged proxies that this process started and that still run.
std::set<pid_t> child_proxies();

// One prepared session on a folder server root.
class ServerTree {
public:
    ServerTree();
    QString root() const { return dir_.path() + QStringLiteral("/root"); }
    QString session() const { return root() + QStringLiteral("/sessions/") + session_id; }
    void file(const QString& relative, const QByteArray& data) const;
    void random_file(const QString& relative, qint64 size) const;
    void folder(const QString& relative) const;
    void server_ini(const QByteArray& text) const;
    void faults(const QByteArray& text) const;
    // Names with spaces and non-ASCII characters, nested folders, an empty
    // folder and an empty file.
    void sample_tree(qint64 big_file_size) const;

    QString session_id = QStringLiteral("sess-7Hq2");

private:
    QTemporaryDir dir_;
};

class WindowHarness : public QObject {
    Q_OBJECT

public:
    // `query` is appended to the launch URL (after url and sessionId).
    explicit WindowHarness(const QString& query = QString(), const QString& session_id = QString());
    ~WindowHarness() override;

    // Builds the window (again, after close_window: a new launch by the same
    // user); returns false when the launch URL was refused.
    bool start();
    // Deletes the window (runs its teardown) and stops answering.
    void close_window();

    // Spins the event loop until `done` or the time is over.
    static bool wait_for(const std::function<bool()>& done, int timeout_ms = 30000);
    // True when every file below the session is byte-identical in the
    // destination and nothing else is there besides the session's items.
    bool destination_matches() const;
    QString destination() const { return dest_.path(); }
    QString data_home() const { return same_user_as ? same_user_as->data_home() : data_.path(); }

    // The longest time the user-interface thread did not process events
    // since start().
    qint64 longest_stall_ms() const { return probe_.longest_stall_ms(); }
    // The proxies the window started that still run.
    bool proxies_left() const;

    // The byte counts the window's entry `name` reports, from its first:
    // followed from each row's insertion, since the first report of a
    // resumed file may come in the same event-loop turn as the listing.
    // Call after start().
    struct EntryBytes {
        qint64 first = -1;
        qint64 total = 0;
    };
    void follow_entry_bytes(const QString& name, EntryBytes& bytes);

    // Seconds added to the real clock, for the countdown.
    void advance_clock(int seconds) { clock_offset_ += seconds; }

    ServerTree server;
    // Another launch by the same user: the data home, server root and
    // session of `same_user_as` instead of this harness's own.
    const WindowHarness* same_user_as = nullptr;
    // Host and port of the launch URL's server. Without `server_root` the
    // proxy is not given the folder and finds the server in the servers.ini
    // below data_home()/config (an SSH server, say).
    QString server_host_port = QStringLiteral("localhost:874");
    bool server_root = true;
    std::unique_ptr<vtdl::VtdlLaunchUrl> launch;
    std::unique_ptr<VtdlDownloader> window;

    // The user: "title|text" of every box seen, in order, and the answers
    // (NoButton leaves a box open until a later look).
    QStringList boxes;
    std::function<QMessageBox::StandardButton(QMessageBox*)> answer_box;
    // Empty: cancel the folder dialog.
    QString folder_answer;
    // Leaves the folder dialog open, as a user who has not chosen yet.
    bool hold_folder_dialog = false;
    int folder_dialogs = 0;
    int exit_code = -1000;
    bool exited = false;

private:
    void answer_modal();

    QString query_;
    QTemporaryDir dest_;
    QTemporaryDir data_;
    QTimer user_;
    UiStallProbe probe_;
    // Guarded, so that a new box at the address of a closed one is news.
    QList<QPointer<QMessageBox>> seen_;
    int clock_offset_ = 0;
};

// The download's file of `relative` in the destination and in the session
// hold the same bytes.
bool same_file(const QString& a, const QString& b);

}  // namespace wintest
