// What the controller's steps leave behind (connected, listed, where the
// download stands, what went wrong), and the controller state derived from
// it: steps change these fields and ask for a refresh; the state is read
// here and nowhere else.
#pragma once

class VtdlDownloadSteps {
public:
    enum class DlState { Idle = 0, Started = 1, Transferring = 2, Suspended = 3, Completed = 4 };
    // What the window shows and allows.
    enum class State {
        Starting,
        Connecting,
        AskingHostKey,
        ChoosingFolder,
        Listing,
        Downloading,
        Suspended,
        CountingDown,
        Completed,
        Failed,
        Closing
    };
    // What the window's other parts know, read at the same moment.
    struct Elsewhere {
        bool closing;
        bool counting_down;
        bool proxy_starting;
        bool asking_host_key;
        bool connect_in_progress;
    };

    State derive(const Elsewhere& now) const;
    bool in_transfer() const { return dl_state == DlState::Started || dl_state == DlState::Transferring; }

    bool aborted = false;
    bool completed = false;
    bool connected = false;
    bool listed = false;
    DlState dl_state = DlState::Idle;
    bool suspend_requested = false;
    bool resuming = false;
    // A file failed to be written and the save folder's disk has no room:
    // resuming by itself would only fail again.
    bool disk_full = false;
    // An error ended the step before the listing; Re-start tries it again.
    bool failed = false;
    // Another window runs this download: this one ends without it.
    bool refused = false;
    bool choosing_folder = false;
};
